/*
 * Checks ChooseRenderer, which picks software or OpenGL drawing from three environment variables
 * and, only when none of them is set, from the renderer name an OpenGL probe reports. Each case
 * counts the probe's calls and compares the choice, the setByProgram flag and the log line. A
 * second test makes sure RendererEnvironment::Current treats an empty variable as unset and puts
 * the environment back afterwards. The last test runs the real probe and expects the display the
 * tests run on to draw OpenGL in software.
 */
#include "startup/RendererChoice.h"

#include "support/QtPrinters.h"

#include <QList>
#include <gtest/gtest.h>
#include <optional>

namespace vantrel {
namespace {

// An available renderer with the given name and an empty missing reason.
OpenGlRenderer Renderer(const char* name) {
    return {true, QLatin1String(name), {}};
}

TEST(RendererChoiceTest, TheEnvironmentAndTheRendererDecide) {
    // An unavailable renderer; its reason appears in parentheses in the log line.
    const OpenGlRenderer none{false, {}, QStringLiteral("the platform gave no OpenGL context")};
    const OpenGlRenderer intel = Renderer("Mesa Intel(R) UHD Graphics 620 (KBL GT2)");
    struct Case {
        const char* name;
        RendererEnvironment environment;
        OpenGlRenderer gl;
        bool software;
        bool setByProgram;
        bool probed;
        const char* line;
    };
    // The environment's three fields are, in order, QT_QUICK_BACKEND, QT_OPENGL and
    // LIBGL_ALWAYS_SOFTWARE. In every case setByProgram is true exactly when the choice is
    // software and QT_QUICK_BACKEND was not given, and the probe runs only when no variable is
    // set. Software names count even when wrapped, as in zink over llvmpipe, while virgl over a
    // host GPU stays hardware.
    const Case cases[] = {
        {"llvmpipe",
         {},
         Renderer("llvmpipe (LLVM 15.0.6, 256 bits)"),
         true,
         true,
         true,
         "renderer: software, because OpenGL is drawn in software (llvmpipe (LLVM 15.0.6, 256 bits))"},
        {"softpipe",
         {},
         Renderer("softpipe"),
         true,
         true,
         true,
         "renderer: software, because OpenGL is drawn in software (softpipe)"},
        {"swrast",
         {},
         Renderer("Software Rasterizer"),
         true,
         true,
         true,
         "renderer: software, because OpenGL is drawn in software (Software Rasterizer)"},
        {"swrast by its driver's name",
         {},
         Renderer("Mesa swrast"),
         true,
         true,
         true,
         "renderer: software, because OpenGL is drawn in software (Mesa swrast)"},
        {"zink over llvmpipe",
         {},
         Renderer("zink (llvmpipe (LLVM 15.0.6, 256 bits))"),
         true,
         true,
         true,
         "renderer: software, because OpenGL is drawn in software (zink (llvmpipe (LLVM 15.0.6, 256 bits)))"},
        {"WSL without a GPU",
         {},
         Renderer("D3D12 (Microsoft Basic Render Driver)"),
         true,
         true,
         true,
         "renderer: software, because OpenGL is drawn in software (D3D12 (Microsoft Basic Render Driver))"},
        {"no OpenGL",
         {},
         none,
         true,
         true,
         true,
         "renderer: software, because there is no OpenGL (the platform gave no OpenGL context)"},
        {"Intel",
         {},
         intel,
         false,
         false,
         true,
         "renderer: OpenGL, because OpenGL is drawn in hardware (Mesa Intel(R) UHD Graphics 620 (KBL GT2))"},
        {"NVIDIA",
         {},
         Renderer("NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2"),
         false,
         false,
         true,
         "renderer: OpenGL, because OpenGL is drawn in hardware (NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2)"},
        {"a virtual machine's host GPU",
         {},
         Renderer("virgl (Mesa Intel(R) Xe Graphics)"),
         false,
         false,
         true,
         "renderer: OpenGL, because OpenGL is drawn in hardware (virgl (Mesa Intel(R) Xe Graphics))"},
        // The user's choice wins, and nothing is probed.
        {"QT_QUICK_BACKEND=opengl under llvmpipe",
         {QStringLiteral("opengl"), {}, {}},
         Renderer("llvmpipe"),
         false,
         false,
         false,
         "renderer: OpenGL, because QT_QUICK_BACKEND=opengl is set"},
        {"QT_QUICK_BACKEND=software on hardware",
         {QStringLiteral("software"), {}, {}},
         intel,
         true,
         false,
         false,
         "renderer: software, because QT_QUICK_BACKEND=software is set"},
        {"QT_QUICK_BACKEND before LIBGL_ALWAYS_SOFTWARE",
         {QStringLiteral("opengl"), {}, QStringLiteral("1")},
         intel,
         false,
         false,
         false,
         "renderer: OpenGL, because QT_QUICK_BACKEND=opengl is set"},
        {"QT_OPENGL=software",
         {{}, QStringLiteral("software"), {}},
         intel,
         true,
         true,
         false,
         "renderer: software, because QT_OPENGL=software is set"},
        {"QT_OPENGL=desktop under llvmpipe",
         {{}, QStringLiteral("desktop"), {}},
         Renderer("llvmpipe"),
         false,
         false,
         false,
         "renderer: OpenGL, because QT_OPENGL=desktop is set"},
        {"LIBGL_ALWAYS_SOFTWARE=1",
         {{}, {}, QStringLiteral("1")},
         intel,
         true,
         true,
         false,
         "renderer: software, because LIBGL_ALWAYS_SOFTWARE=1 is set"},
        {"LIBGL_ALWAYS_SOFTWARE=true",
         {{}, {}, QStringLiteral("true")},
         intel,
         true,
         true,
         false,
         "renderer: software, because LIBGL_ALWAYS_SOFTWARE=true is set"},
        {"LIBGL_ALWAYS_SOFTWARE=0 under llvmpipe",
         {{}, {}, QStringLiteral("0")},
         Renderer("llvmpipe"),
         false,
         false,
         false,
         "renderer: OpenGL, because LIBGL_ALWAYS_SOFTWARE=0 is set"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int probes = 0;
        // The probe is passed as a callable so that ChooseRenderer can decide without calling it
        // when a variable settles the choice.
        const RendererChoice choice = ChooseRenderer(c.environment, [&] {
            ++probes;
            return c.gl;
        });
        EXPECT_EQ(choice.software, c.software);
        EXPECT_EQ(choice.setByProgram, c.setByProgram);
        // A probed case must call the probe exactly once, and the others never.
        EXPECT_EQ(probes, c.probed ? 1 : 0);
        // The log line gives the choice and its reason, with the renderer's name or the variable's
        // value.
        EXPECT_EQ(choice.LogLine(), QLatin1String(c.line));
    }
}

TEST(RendererChoiceTest, EmptyVariablesAreUnset) {
    const char* const names[] = {"QT_QUICK_BACKEND", "QT_OPENGL", "LIBGL_ALWAYS_SOFTWARE"};
    // std::optional tells a variable that was unset apart from one that was set but empty, so each
    // can be restored as it was.
    QList<std::optional<QByteArray>> before;
    for (const char* name : names) {
        before.append(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        // Every variable is set but empty for the call to Current below.
        qputenv(name, "");
    }
    const RendererEnvironment environment = RendererEnvironment::Current();
    // The environment is restored before the checks, so it is back as it was whatever they find.
    for (qsizetype i = 0; i < before.size(); ++i) {
        if (before[i])
            qputenv(names[i], *before[i]);
        else
            qunsetenv(names[i]);
    }
    EXPECT_FALSE(environment.quickBackend.has_value());
    EXPECT_FALSE(environment.qtOpenGl.has_value());
    EXPECT_FALSE(environment.libGlAlwaysSoftware.has_value());
}

TEST(RendererChoiceTest, XvfbsOpenGlIsSoftware) {
    // The window tests run under Xvfb, whose OpenGL is Mesa's llvmpipe or softpipe.
    const OpenGlRenderer gl = ProbeOpenGl();
    ASSERT_TRUE(gl.available) << gl.missingReason.toStdString();
    // IsSoftwareRenderer is the same name test that the cases above drive through ChooseRenderer.
    EXPECT_TRUE(IsSoftwareRenderer(gl.renderer)) << gl.renderer.toStdString();
}

} // namespace
} // namespace vantrel
