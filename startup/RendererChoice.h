#pragma once

#include <QLoggingCategory>
#include <QString>
#include <functional>
#include <optional>

namespace vantrel {

// The renderer choice at start, for the developer. Off unless turned on, e.g.
// QT_LOGGING_RULES="vantrel.renderer.info=true": the program has no log of its own.
Q_DECLARE_LOGGING_CATEGORY(lcRenderer)

// The variables of the environment that settle the renderer before any probe; each unset is nullopt.
struct RendererEnvironment {
    std::optional<QString> quickBackend;        // QT_QUICK_BACKEND
    std::optional<QString> qtOpenGl;            // QT_OPENGL
    std::optional<QString> libGlAlwaysSoftware; // LIBGL_ALWAYS_SOFTWARE

    // The process's own.
    static RendererEnvironment Current();
};

// What the platform's OpenGL is: its renderer string, or none at all (and why).
struct OpenGlRenderer {
    bool available = false;
    QString renderer;      // GL_RENDERER, when available
    QString missingReason; // when not available
};

// How Qt Quick, and with it the browser's view, draws the window.
struct RendererChoice {
    // Qt Quick's software scene graph: the browser draws into a plain image, the window is flushed
    // without OpenGL.
    bool software = false;
    // Whether the program sets the scene graph itself; false leaves it to Qt (and a QT_QUICK_BACKEND).
    bool setByProgram = false;
    QString reason;

    // "renderer: software, because ..." or "renderer: OpenGL, because ...".
    QString LogLine() const;
};

// Whether a GL_RENDERER string names a renderer that draws on the CPU (llvmpipe, softpipe, swrast, ...).
bool IsSoftwareRenderer(const QString& renderer);

// The choice: a QT_QUICK_BACKEND, QT_OPENGL or LIBGL_ALWAYS_SOFTWARE set by the user settles it as they
// say, without a probe; otherwise `probe` is asked once, and a software OpenGL, or none, gives the software
// scene graph. A hardware OpenGL changes nothing.
RendererChoice ChooseRenderer(const RendererEnvironment& environment,
                              const std::function<OpenGlRenderer()>& probe);

// The platform's OpenGL, read from the context Qt shares among its windows (the application creates it:
// the browser needs Qt::AA_ShareOpenGLContexts). Needs the application; costs about a millisecond.
OpenGlRenderer ProbeOpenGl();

// Chooses for this process and applies the choice before the first Qt Quick window exists (the browser's):
// call it after the application is made and before any QWebEngineView. Logs the choice; returns it.
RendererChoice ApplyRendererChoice();

} // namespace vantrel
