/*
 * Decides at start whether Qt Quick uses its software scene graph. ChooseRenderer looks at
 * QT_QUICK_BACKEND, then QT_OPENGL, then LIBGL_ALWAYS_SOFTWARE, and the first one set decides.
 * Only when none is set does it call the probe, whose renderer string is then matched against CPU
 * renderers. ApplyRendererChoice joins these with the real environment and ProbeOpenGl, sets the
 * graphics API only for a choice the program made, and logs it.
 */
#include "startup/RendererChoice.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace vantrel {

// Warnings and above only by default; the choice is logged as info.
Q_LOGGING_CATEGORY(lcRenderer, "vantrel.renderer", QtWarningMsg)

namespace {

std::optional<QString> Variable(const char* name) {
    const QString value = qEnvironmentVariable(name);
    // Empty is unset, as for Qt and Mesa.
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

// Mesa's reading of a boolean variable: these are true, anything else is false.
bool MesaTrue(const QString& value) {
    // Compared lowercased: "TRUE" and "Yes" count, while "0", "no" or "on" read as false.
    const QString v = value.toLower();
    return v == QLatin1String("1") || v == QLatin1String("true") || v == QLatin1String("y") ||
           v == QLatin1String("yes");
}

QString Setting(const char* name, const QString& value) {
    // For example QT_OPENGL and "software" give "QT_OPENGL=software is set".
    return QLatin1String(name) + QLatin1Char('=') + value + QStringLiteral(" is set");
}

} // namespace

RendererEnvironment RendererEnvironment::Current() {
    return {Variable("QT_QUICK_BACKEND"), Variable("QT_OPENGL"), Variable("LIBGL_ALWAYS_SOFTWARE")};
}

QString RendererChoice::LogLine() const {
    return (software ? QStringLiteral("renderer: software, because ")
                     : QStringLiteral("renderer: OpenGL, because ")) +
           reason;
}

bool IsSoftwareRenderer(const QString& renderer) {
    // Mesa's CPU drivers, and Windows' basic render driver behind WSL's D3D12 one.
    static const char* const kSoftware[] = {"llvmpipe", "softpipe", "swrast", "software rasterizer",
                                            "basic render driver"};
    // A case-insensitive substring match, so a string such as "llvmpipe (LLVM ...)" counts.
    for (const char* name : kSoftware)
        if (renderer.contains(QLatin1String(name), Qt::CaseInsensitive))
            return true;
    return false;
}

RendererChoice ChooseRenderer(const RendererEnvironment& environment,
                              const std::function<OpenGlRenderer()>& probe) {
    // Qt itself reads QT_QUICK_BACKEND: nothing is set over it.
    if (environment.quickBackend)
        return {*environment.quickBackend == QLatin1String("software"), false,
                Setting("QT_QUICK_BACKEND", *environment.quickBackend)};
    // QT_OPENGL=software selects software and the program applies it; any other value, such as
    // desktop, keeps OpenGL without a probe.
    if (environment.qtOpenGl) {
        const bool software = *environment.qtOpenGl == QLatin1String("software");
        return {software, software, Setting("QT_OPENGL", *environment.qtOpenGl)};
    }
    if (environment.libGlAlwaysSoftware) {
        // LIBGL_ALWAYS_SOFTWARE=0 still settles it: OpenGL, no probe, and a reason that names the
        // variable.
        const bool software = MesaTrue(*environment.libGlAlwaysSoftware);
        return {software, software, Setting("LIBGL_ALWAYS_SOFTWARE", *environment.libGlAlwaysSoftware)};
    }
    // The only call of the probe, reached when none of the three variables is set.
    const OpenGlRenderer gl = probe();
    if (!gl.available)
        return {true, true, QStringLiteral("there is no OpenGL (") + gl.missingReason + QLatin1Char(')')};
    if (IsSoftwareRenderer(gl.renderer))
        return {true, true, QStringLiteral("OpenGL is drawn in software (") + gl.renderer + QLatin1Char(')')};
    return {false, false, QStringLiteral("OpenGL is drawn in hardware (") + gl.renderer + QLatin1Char(')')};
}

OpenGlRenderer ProbeOpenGl() {
    QOpenGLContext* shared = QOpenGLContext::globalShareContext();
    // Without Qt::AA_ShareOpenGLContexts there is no global share context, so OpenGL reads as
    // unavailable.
    if (!shared || !shared->isValid())
        return {false, {}, QStringLiteral("the platform gave no OpenGL context")};
    QOffscreenSurface surface;
    // The surface takes the context's format so that the context can be made current on it.
    surface.setFormat(shared->format());
    surface.create();
    if (!surface.isValid() || !shared->makeCurrent(&surface))
        return {false, {}, QStringLiteral("its context cannot be made current")};
    const auto* renderer = reinterpret_cast<const char*>(shared->functions()->glGetString(GL_RENDERER));
    const QString name = renderer ? QString::fromLatin1(renderer) : QString();
    // Released before the empty-name check, so that return leaves nothing current either.
    shared->doneCurrent();
    if (name.isEmpty())
        return {false, {}, QStringLiteral("its context names no renderer")};
    return {true, name, {}};
}

RendererChoice ApplyRendererChoice() {
    const RendererChoice choice = ChooseRenderer(RendererEnvironment::Current(), ProbeOpenGl);
    // Only the program's own choices are applied; a QT_QUICK_BACKEND is already Qt's.
    if (choice.setByProgram)
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    qCInfo(lcRenderer, "%s", qUtf8Printable(choice.LogLine()));
    return choice;
}

} // namespace vantrel
