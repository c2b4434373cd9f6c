// Which way the window draws: the setting's values, the choice from what
// SDL's own renderer turns out to be, and the probe in its child process
// under SDL's dummy video driver.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <SDL.h>

#include <string>

#include "host/sdl/video_choice.h"

namespace {

// Checks how the program settles between SDL's renderer and the window surface: setting text is
// parsed, a probe result becomes a DrawPath, and the real probe runs in a child process. The first
// two tests work on tables of literal values and open no window. The probe tests set the dummy
// driver before StartRendererProbe, since the child inherits the environment, and then pass the
// ProbeChild to FinishRendererProbe, whose result goes into ChooseDrawPath.
TEST(RendererSetting, TakesTheThreeValuesAndNothingElse) {
    const struct {
        const char* value;
        bool ok;
        RendererSetting setting;
    } cases[] = {
        {nullptr, true, RendererSetting::Auto},
        {"", true, RendererSetting::Auto},
        {"auto", true, RendererSetting::Auto},
        {"software", true, RendererSetting::Software},
        {"accelerated", true, RendererSetting::Accelerated},
        {"Software", false, RendererSetting::Auto},
        {"gpu", false, RendererSetting::Auto},
        {"software ", false, RendererSetting::Auto},
        {"soft", false, RendererSetting::Auto},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value != nullptr ? c.value : "(unset)");
        // Starts at a value other than Auto, so a parser that accepted null, "" or "auto" without
        // writing its result would fail the comparison below.
        RendererSetting s = RendererSetting::Accelerated;
        ASSERT_EQ(ParseRendererSetting(c.value, s), c.ok);
        // For a refused value only the return is checked; the Auto in those rows is a filler, and
        // nothing is promised about s.
        if (c.ok) {
            EXPECT_EQ(s, c.setting);
        }
    }
    const std::string error = RendererSettingError;
    for (const char* value : {"auto", "software", "accelerated"}) EXPECT_NE(error.find(value), std::string::npos);
}

TEST(RendererChoice, AGraphicsCardKeepsTheRendererACpuRasteriserGivesWayToTheSurface) {
    // The llvmpipe and softpipe rows carry these same flags, so there only the description string
    // can lead to Surface. The "not accelerated" row is the reverse: a graphics card's
    // description, but no accelerated flag.
    constexpr uint32_t kGpu = SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE;
    const RendererProbe none{};
    const struct {
        const char* what;
        RendererProbe probe;
        DrawPath automatic;
    } cases[] = {
        {"Intel", {true, "opengl", kGpu, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)"}, DrawPath::Renderer},
        // radeonsi compiles its shaders with LLVM too: still a graphics card.
        {"AMD", {true, "opengl", kGpu, "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)"},
         DrawPath::Renderer},
        {"NVIDIA", {true, "opengl", kGpu, "NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2"}, DrawPath::Renderer},
        {"GLES", {true, "opengles2", kGpu, "Mali-G52 (Panfrost)"}, DrawPath::Renderer},
        {"llvmpipe", {true, "opengl", kGpu, "llvmpipe (LLVM 15.0.6, 256 bits)"}, DrawPath::Surface},
        {"llvmpipe GLES", {true, "opengles2", kGpu, "llvmpipe (LLVM 11.0.1, 128 bits)"}, DrawPath::Surface},
        {"softpipe", {true, "opengl", kGpu, "softpipe"}, DrawPath::Surface},
        {"classic swrast", {true, "opengl", kGpu, "Software Rasterizer"}, DrawPath::Surface},
        {"SDL's software renderer", {true, "software", SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE, ""},
         DrawPath::Surface},
        {"not accelerated", {true, "opengl", SDL_RENDERER_TARGETTEXTURE, "Mesa Intel(R) UHD Graphics 620"},
         DrawPath::Surface},
        {"no renderer at all", none, DrawPath::Surface},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ChooseDrawPath(RendererSetting::Auto, c.probe), c.automatic);
        // The setting forces either way, whatever the probe found.
        EXPECT_EQ(ChooseDrawPath(RendererSetting::Software, c.probe), DrawPath::Surface);
        EXPECT_EQ(ChooseDrawPath(RendererSetting::Accelerated, c.probe), DrawPath::Renderer);
    }
}

TEST(RendererProbe, UnderTheDummyDriverFindsSdlsSoftwareRendererAndLeavesNoChild) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ProbeChild child = StartRendererProbe();
    ASSERT_GT(child.pid, 0);
    // Copied first because FinishRendererProbe resets child.pid to -1, and the check at the end
    // needs the old number.
    const pid_t pid = child.pid;
    // Gives up after 100 rounds without failing; a child still running then is left to
    // FinishRendererProbe.
    for (int i = 0; i < 100 && !ProbeEnded(child, 100); ++i) {
    }
    const RendererProbe probe = FinishRendererProbe(child);
    EXPECT_TRUE(probe.made);
    EXPECT_EQ(probe.name, "software");
    EXPECT_NE(probe.flags & SDL_RENDERER_SOFTWARE, 0u);
    EXPECT_EQ(ChooseDrawPath(RendererSetting::Auto, probe), DrawPath::Surface);
    EXPECT_EQ(child.pid, -1);
    // Reaped: no such process any more.
    EXPECT_NE(kill(pid, 0), 0);
}

// As at a quick end of the program: the child is ended and reaped whether or
// not it has answered yet.
TEST(RendererProbe, AskedAtOnceItLeavesNoChildWhateverItHadSaid) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    // Whether the child answers before it is ended is a race, so several rounds give both outcomes
    // a chance.
    for (int i = 0; i < 5; ++i) {
        ProbeChild child = StartRendererProbe();
        ASSERT_GT(child.pid, 0);
        const pid_t pid = child.pid;
        const RendererProbe probe = FinishRendererProbe(child);
        if (probe.made) {
            EXPECT_EQ(probe.name, "software");
        }
        // Holds for either outcome: an answer names the software renderer, and no answer counts as
        // no renderer.
        EXPECT_EQ(ChooseDrawPath(RendererSetting::Auto, probe), DrawPath::Surface);
        // Signal 0 sends nothing and only asks whether the process exists. A child that ended but
        // was not waited for would still exist, so this proves the reaping too.
        EXPECT_NE(kill(pid, 0), 0);
    }
}

}  // namespace
