// tarnview-png as a user runs it: its pictures against the viewer's own
// screens, long pieces drawn window after window, the options, many files at
// once, and what a bad input or output does.
#include "host/png/png_export.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "document/line_store.h"
#include "host/headless/headless_host.h"
#include "host/png/png_stream.h"
#include "host/scale.h"
#include "host/scanout.h"
#include "keyboard/key_hook.h"
#include "main/main_program.h"
#include "platform/archive_fixture.h"
#include "platform/host_interface.h"
#include "platform/pc.h"
#include "view/font_density.h"
#include "view/overview.h"
#include "view/text_viewer.h"

namespace fs = std::filesystem;

namespace {

// The exporter is run as a separate process from the build tree, so these tests also cover its
// exit code, its messages and its files.
const fs::path kExporter = fs::path(TARN_BINARY_DIR) / "tarnview-png";
// Extended keys carry their E0 prefix in the high byte; Esc has a plain scan code.
constexpr uint16_t kEsc = 0x01, kEnd = 0xE04F;

// A decoded picture with its rows packed from top to bottom. At() checks no bounds, so compare the
// sizes before reading pixels.
struct Rgb {
    int width = 0, height = 0;
    std::vector<uint32_t> px;  // 0x00RRGGBB
    uint32_t At(int x, int y) const { return px[static_cast<size_t>(y) * width + x]; }
};

// A file that cannot be read is recorded as a failure and gives a picture of 0 x 0. The callers'
// size checks then stop the test before a pixel is read.
Rgb ReadPng(const fs::path& path) {
    Rgb out;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        ADD_FAILURE() << path << ": " << image.message;
        return out;
    }
    // Asking for plain RGB makes libpng convert whatever the file stores, palette included, to
    // three bytes a pixel, so pictures compare by colour and not by encoding.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) {
        ADD_FAILURE() << path << ": " << image.message;
        return out;
    }
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.px.resize(bytes.size() / 3);
    for (size_t i = 0; i < out.px.size(); ++i)
        out.px[i] = uint32_t{bytes[3 * i]} << 16 | uint32_t{bytes[3 * i + 1]} << 8 | bytes[3 * i + 2];
    return out;
}

// The frames of a GIF as pictures, with their delays in hundredths of a second.
std::vector<Rgb> ReadGif(const fs::path& path, std::vector<int>& delays) {
    std::vector<Rgb> frames;
    int code = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &code);
    if (!gif || DGifSlurp(gif) != GIF_OK) {
        ADD_FAILURE() << path << ": cannot read the GIF";
        if (gif) DGifCloseFile(gif, &code);
        return frames;
    }
    // Raster bytes are indexes into the file's global colour map, which the frames are expected to
    // share.
    const ColorMapObject* map = gif->SColorMap;
    for (int i = 0; i < gif->ImageCount; ++i) {
        // Each frame is taken as its own rectangle and not laid over the one before, so comparing
        // it with a whole screen works when the frame covers the full picture.
        const SavedImage& image = gif->SavedImages[i];
        Rgb f;
        f.width = image.ImageDesc.Width;
        f.height = image.ImageDesc.Height;
        for (int p = 0; p < f.width * f.height; ++p) {
            const GifColorType c = map->Colors[image.RasterBits[p]];
            f.px.push_back(uint32_t{c.Red} << 16 | uint32_t{c.Green} << 8 | c.Blue);
        }
        GraphicsControlBlock gcb;
        DGifSavedExtensionToGCB(gif, i, &gcb);
        delays.push_back(gcb.DelayTime);
        frames.push_back(std::move(f));
    }
    DGifCloseFile(gif, &code);
    return frames;
}

// Binary mode, because the result is also used to compare PNG files byte for byte.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Rows `first`.. of a picture equal rows 0.. of `part`, all of it.
::testing::AssertionResult RowsMatch(const Rgb& whole, int first, const Rgb& part, int rows = -1) {
    // A negative count stands for the full height of `part`.
    if (rows < 0) rows = part.height;
    if (whole.width != part.width)
        return ::testing::AssertionFailure() << "widths " << whole.width << ", " << part.width;
    // Must come before the pixel loop, since At() would read past the end of a shorter picture.
    if (first + rows > whole.height || rows > part.height)
        return ::testing::AssertionFailure() << "too few rows";
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < part.width; ++x)
            if (whole.At(x, first + y) != part.At(x, y))
                return ::testing::AssertionFailure()
                       << "pixel " << x << "," << first + y << " differs from " << x << "," << y;
    return ::testing::AssertionSuccess();
}

// Row r of a piece in one self-contained line: its own colours, blink on
// some rows, text, shades and box lines (the ninth column rule), then CR LF.
std::string PieceRow(int r) {
    // The leading 0 clears blink and bold left by the row before, so a row looks the same wherever
    // a piece starts. Ink changes every row and paper every eight: row 13 gets 35 and 41.
    std::string s = "\x1b[0;" + std::to_string(30 + r % 8) + ";" + std::to_string(40 + (r / 8) % 8) + "m";
    if (r % 3 == 0) s += "\x1b[5m";
    if (r % 5 == 0) s += "\x1b[1m";
    const std::string number = std::to_string(r);
    s += "row " + number + " ";
    static const char kFill[] = "\xC4\xC5\xDB\xB0\xB1\xB2\xCD\xBA\xDC\xDF Aa#";
    // "row ", the number and a space take the number's length plus 5 columns. The fill stops at
    // 79, short of the 80th column, so the line never wraps. Starting at r + i shifts the pattern
    // by one from row to row, so a picture off by a row does not match.
    for (int i = static_cast<int>(number.size()) + 5; i < 79; ++i) s += kFill[(r + i) % (sizeof kFill - 1)];
    return s + "\r\n";
}

// Rows carry their absolute number, so Piece(1001, 200) holds the same bytes as the last 200 rows
// of Piece(1, 1200). The window tests depend on this.
std::string Piece(int firstRow, int rows) {
    std::string s;
    for (int r = firstRow; r < firstRow + rows; ++r) s += PieceRow(r);
    return s;
}

// The code stays -1 unless the command exited normally, so it can never pass for an expected exit
// code.
struct Outcome {
    int code = -1;
    std::string err;
};

// Gives each test its own directory with "in" for sources and "out" for pictures. Run() starts the
// exporter there, while ViewerScreens() runs the viewer inside the test process to get the
// reference picture.
class PngExport : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(kExporter)) GTEST_SKIP() << "tarnview-png is not built";
        char tmpl[] = "/tmp/tarn-png-XXXXXX";
        dir_ = mkdtemp(tmpl);
        fs::create_directories(dir_ / "in");
        fs::create_directories(dir_ / "out");
        // Settings() is shared by the whole process, and tests that run the viewer point it at
        // their own directory. The copy is put back in TearDown.
        saved_ = Settings();
    }
    void TearDown() override {
        Settings() = saved_;
        // The path is still empty when SetUp skipped the test, and there is nothing to remove
        // then.
        if (!dir_.empty()) {
            fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
            fs::remove_all(dir_);
        }
    }

    // The name may hold a subdirectory, which must already exist. The stream is a temporary that
    // closes at the end of its statement, so the bytes are in the file before the exporter starts.
    fs::path Write(const std::string& name, const std::string& bytes) {
        const fs::path p = dir_ / "in" / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }

    // The shell first changes to the test directory, so names in the arguments and in the messages
    // are relative to it. The arguments are passed on unquoted, which lets a test add a
    // redirection such as "> p3.png".
    Outcome Run(const std::string& args) {
        const std::string cmd =
            "cd '" + dir_.string() + "' && '" + kExporter.string() + "' " + args + " 2> err.txt";
        const int status = std::system(cmd.c_str());
        Outcome o;
        o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        o.err = ReadFile(dir_ / "err.txt");
        return o;
    }

    // The viewer on the headless host with the file loaded as the main program
    // loads it: its first screen and, after End, its last, in the blink phase
    // of display frame `frame`.
    void ViewerScreens(const std::string& name, Picture& top, Picture& bottom, uint64_t frame = 0) {
        // Root and start directory are the same, so the bare file name finds the file.
        Settings().drive_root = (dir_ / "in").string();
        Settings().start_dir = (dir_ / "in").string();
        HeadlessHost host;
        // The script is queued in full here and plays out in virtual time once RunPc starts. The
        // two checkpoints fill `top` and `bottom` while the viewer is running, so both must
        // outlive the call.
        host.Frames(2);
        host.At([&] { ScanOutAt(top, frame); });
        host.Press(kEnd);
        host.Frames(3);
        host.Release(kEnd);
        host.Frames(2);
        host.At([&] { ScanOutAt(bottom, frame); });
        host.Tap(kEsc);
        // Leaves the program time to act on Esc and reach EndProgram before the script runs out
        // and the host closes.
        host.Frames(3);
        RunPc(host, [&] {
            HideCursor();
            AllocStore();
            ScrollPos = -25;
            LoadSelected(Text<255>(name.c_str()));
            InstallKeyHook();
            // A load counts all rows of the file but keeps rows 1-1000, so the count is cut to
            // what the store holds before End scrolls to the last row.
            if (LineCount > 1000) LineCount = 1000;
            ViewText();
            EndProgram(0);
        });
    }

    static Rgb FromPicture(const Picture& p) { return Rgb{p.width, p.height, p.pixels}; }

    fs::path dir_;
    PcSettings saved_;
};

// The viewer shows 25 of the 40 rows at a time, so its first and last screens together cover the
// piece, with rows 16-25 compared twice. The last screen starts 15 rows down, at pixel row 240.
TEST_F(PngExport, APieceIsTheViewersPictureRowForRow) {
    Write("PIECE.ANS", Piece(1, 40));
    const Outcome o = Run("-j 1 -o out in/PIECE.ANS");
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.err, "");
    const Rgb png = ReadPng(dir_ / "out" / "PIECE.ANS.png");
    ASSERT_EQ(png.width, 720);
    ASSERT_EQ(png.height, 40 * 16);

    Picture top, bottom;
    ViewerScreens("PIECE.ANS", top, bottom);
    EXPECT_TRUE(RowsMatch(png, 0, FromPicture(top))) << "rows 1-25";
    EXPECT_TRUE(RowsMatch(png, 15 * 16, FromPicture(bottom))) << "rows 16-40, the view at its end";
}

TEST_F(PngExport, PcbFilesGoToTheirOwnLoaderByTheNameDosShows) {
    // "chart.pcboard" is seen as CHART~1.PCB: the viewer would read it as PCB.
    const std::string text = "@X1EYellow on blue@X07 plain\r\n";
    // The three files hold the same bytes, so a difference between the pictures can come from the
    // choice of loader alone.
    Write("chart.pcboard", text);
    Write("CHART.PCB", text);
    Write("CHART.ANS", text);
    ASSERT_EQ(Run("-j 1 -o out in/chart.pcboard in/CHART.PCB in/CHART.ANS").code, 0);
    const std::string pcb = ReadFile(dir_ / "out" / "CHART.PCB.png");
    // Equal pictures are expected to give equal files, so comparing bytes is enough here.
    EXPECT_EQ(ReadFile(dir_ / "out" / "chart.pcboard.png"), pcb);
    EXPECT_NE(ReadFile(dir_ / "out" / "CHART.ANS.png"), pcb) << "the ANSI loader places the codes as text";
}

// A long piece is the pieces of its thousand-row parts one under the other:
// every row is drawn, each from the window that holds it, none twice.
TEST_F(PngExport, LongPiecesAreDrawnWholeWindowAfterWindow) {
    // 1200 ends inside the second window; 3000 ends exactly on a window's edge.
    for (const int rows : {1200, 3000}) {
        SCOPED_TRACE(rows);
        Write("LONG.ANS", Piece(1, rows));
        std::string args = "-j 1 -o out in/LONG.ANS";
        std::vector<std::pair<std::string, int>> parts;
        for (int first = 1; first <= rows; first += 1000) {
            const std::string name = "PART" + std::to_string(first / 1000) + ".ANS";
            // For 1200 rows this gives a part of 1000 and one of 1200 - 1001 + 1 = 200 rows.
            Write(name, Piece(first, std::min(1000, rows - first + 1)));
            parts.emplace_back(name, first);
            args += " in/" + name;
        }
        ASSERT_EQ(Run(args).code, 0);
        const Rgb whole = ReadPng(dir_ / "out" / "LONG.ANS.png");
        ASSERT_EQ(whole.height, rows * 16);
        for (const auto& [name, first] : parts) {
            const Rgb part = ReadPng(dir_ / "out" / (name + ".png"));
            // The part that starts at row 1001 must appear at pixel row 1000 * 16 = 16000 of the
            // whole.
            EXPECT_TRUE(RowsMatch(whole, (first - 1) * 16, part)) << name;
        }
        // The second blink phase is drawn from window 1 again.
        ASSERT_EQ(Run("-j 1 --blink -o out in/LONG.ANS").code, 0);
        std::vector<int> delays;
        const std::vector<Rgb> frames = ReadGif(dir_ / "out" / "LONG.ANS.gif", delays);
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_TRUE(RowsMatch(frames[0], 0, whole));
        EXPECT_EQ(frames[1].height, rows * 16);
    }
}

// The export moves the store's window and puts it back: a viewer load after
// it keeps rows 1-1000 exactly as on a fresh machine.
TEST_F(PngExport, TheViewersLoadIsUnchangedAfterALongExport) {
    Write("LONG.ANS", Piece(1, 2500));
    Settings().drive_root = (dir_ / "in").string();
    Settings().start_dir = (dir_ / "in").string();
    // The state to compare: the two bytes of LineCount as they lie in memory, then the four store
    // blocks, which are numbered from 1.
    auto dump = [] {
        std::string s(reinterpret_cast<const char*>(&LineCount), 2);
        for (int b = 1; b <= 4; ++b) s.append(reinterpret_cast<const char*>(LineStore[b]), StoreBlockSize);
        return s;
    };
    std::string fresh, after;
    // Two hosts, because each run uses up the script and clock of its own.
    HeadlessHost first, second;
    // Time to spare: a script that ends closes the machine.
    first.Ms(3600 * 1000);
    second.Ms(3600 * 1000);
    RunPc(first, [&] {
        AllocStore();
        LoadSelected("LONG.ANS");
        fresh = dump();
        EndProgram(0);
    });
    RunPc(second, [&] {
        PrepareExport(ExportOptions());
        ExportResult result;
        // The picture itself is thrown away; what counts is the state the export leaves in the
        // store.
        FILE* sink = std::tmpfile();
        EXPECT_TRUE(ExportPiece("LONG.ANS", ExportOptions(), sink, result)) << result.error;
        std::fclose(sink);
        EXPECT_EQ(result.rows, 2500);
        EXPECT_EQ(StoreFirstRow, 1);
        LoadSelected("LONG.ANS");
        after = dump();
        EndProgram(0);
    });
    // Compared as a bool so that a failure does not print whole store blocks of binary data.
    EXPECT_TRUE(fresh == after) << "the viewer's store differs after an export";
    // 2500 is 0x09C4, low byte first. The explicit length takes the two bytes as they are.
    EXPECT_EQ(fresh.substr(0, 2), std::string("\xC4\x09", 2)) << "LineCount 2500";
}

TEST_F(PngExport, RowsPast32767AreNotDrawnAndTheFilesLineSaysSo) {
    std::string tall;
    // 32800 rows are 33 more than the largest signed 16-bit number.
    for (int r = 1; r <= 32800; ++r) tall += "x\r\n";
    Write("TALL.ANS", tall);
    // A row is three bytes, so this cut leaves exactly 32767 rows: the tallest piece that must
    // pass without a message.
    Write("FULL.ANS", tall.substr(0, 3 * 32767));
    // The overview keeps the pictures small: two pixel rows a row.
    const Outcome o = Run("-j 1 --overview -o out in/TALL.ANS in/FULL.ANS");
    // Rows left out are reported but are no failure: the exit code stays 0 and the picture is
    // written.
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.err, "in/TALL.ANS: rows past 32767 are not drawn\n");
    EXPECT_EQ(ReadPng(dir_ / "out" / "TALL.ANS.png").height, 2 * 32767);
    EXPECT_EQ(ReadPng(dir_ / "out" / "FULL.ANS.png").height, 2 * 32767);
}

TEST_F(PngExport, EightDotCellsAreTheNineDotPictureWithoutItsNinthColumn) {
    Write("PIECE.ANS", Piece(1, 30));
    ASSERT_EQ(Run("-j 1 -o out in/PIECE.ANS").code, 0);
    // Both runs write the same output name, so the first picture is moved away before the second
    // run.
    fs::rename(dir_ / "out" / "PIECE.ANS.png", dir_ / "nine.png");
    ASSERT_EQ(Run("-j 1 --8dot -o out in/PIECE.ANS").code, 0);
    const Rgb nine = ReadPng(dir_ / "nine.png"), eight = ReadPng(dir_ / "out" / "PIECE.ANS.png");
    ASSERT_EQ(eight.width, 640);
    ASSERT_EQ(eight.height, nine.height);
    // Differences are counted and checked once, since a check per pixel could report 640 failures
    // for every pixel row.
    int differ = 0;
    for (int y = 0; y < eight.height; ++y)
        for (int x = 0; x < 640; ++x) differ += eight.At(x, y) != nine.At(x / 8 * 9 + x % 8, y);
    EXPECT_EQ(differ, 0);
}

// Cells are nine dots wide, so x = 3 lies in the block and x = 12 in the space beside it. The
// first shows the ink and the second the paper.
TEST_F(PngExport, BlinkShowsItsVisiblePhaseAndIceABrightPaper) {
    // A full block on blinking red paper, then a space on it: ink white.
    Write("BLINK.ANS", "\x1b[5;41;37m\xDB \x1b[0m\r\n");
    ASSERT_EQ(Run("-j 1 -o out in/BLINK.ANS").code, 0);
    fs::rename(dir_ / "out" / "BLINK.ANS.png", dir_ / "blink.png");
    ASSERT_EQ(Run("-j 1 --ice -o out in/BLINK.ANS").code, 0);
    const Rgb blink = ReadPng(dir_ / "blink.png"), ice = ReadPng(dir_ / "out" / "BLINK.ANS.png");
    ASSERT_EQ(blink.height, 16);
    ASSERT_EQ(ice.height, 16);
    EXPECT_EQ(blink.At(3, 8), 0xAAAAAAu) << "the block's ink in its visible phase";
    EXPECT_EQ(blink.At(12, 8), 0xAA0000u) << "blink keeps the paper dark";
    EXPECT_EQ(ice.At(3, 8), 0xAAAAAAu);
    EXPECT_EQ(ice.At(12, 8), 0xFF5555u) << "bit 7 makes the paper bright";
}

// --blink: both phases, each as long as the card shows it.
TEST_F(PngExport, BlinkAnimatesTheViewersTwoPhases) {
    Write("PIECE.ANS", Piece(1, 40));
    ASSERT_EQ(Run("-j 1 -o out in/PIECE.ANS").code, 0);
    const Outcome o = Run("-j 1 --blink -o out in/PIECE.ANS");
    ASSERT_EQ(o.code, 0) << o.err;
    std::vector<int> delays;
    const std::vector<Rgb> frames = ReadGif(dir_ / "out" / "PIECE.ANS.gif", delays);
    ASSERT_EQ(frames.size(), 2u);
    // 16 / 70 s is 22.86 hundredths, which rounds to 23.
    EXPECT_EQ(delays, (std::vector<int>{23, 23})) << "16 refreshes at 70 Hz";
    const Rgb still = ReadPng(dir_ / "out" / "PIECE.ANS.png");
    EXPECT_TRUE(RowsMatch(frames[0], 0, still)) << "the first phase is the PNG's";
    Picture top, bottom;
    // Display frame 16 is the first one after the 16 refreshes of the opening phase, so the viewer
    // is captured in the opposite phase.
    ViewerScreens("PIECE.ANS", top, bottom, 16);
    EXPECT_TRUE(RowsMatch(frames[1], 0, FromPicture(top)));
    EXPECT_TRUE(RowsMatch(frames[1], 15 * 16, FromPicture(bottom)));
    // Guards the checks above: without blinking rows, a GIF holding the same phase twice would
    // pass them.
    EXPECT_FALSE(RowsMatch(frames[1], 0, still)) << "the piece has blinking rows";
}

TEST_F(PngExport, AspectAndScaleAreTheWindowsTwoSteps) {
    Write("PIECE.ANS", Piece(1, 25));
    ASSERT_EQ(Run("-j 1 -o out in/PIECE.ANS").code, 0);
    const Rgb native = ReadPng(dir_ / "out" / "PIECE.ANS.png");
    ASSERT_EQ(Run("-j 1 --aspect -o out in/PIECE.ANS").code, 0);
    const Rgb aspect = ReadPng(dir_ / "out" / "PIECE.ANS.png");
    ASSERT_EQ(Run("-j 1 --scale 2 -o out in/PIECE.ANS").code, 0);
    const Rgb twice = ReadPng(dir_ / "out" / "PIECE.ANS.png");

    ASSERT_EQ(aspect.width, 720);
    ASSERT_EQ(aspect.height, 540) << "400 rows on 540, as the monitor showed them";
    // The expected picture is computed with the window's own scaling functions, so the exporter
    // has to agree with them exactly and not just look similar.
    const int k = PrescaleFactor(400, 540, 0);
    int differ = 0;
    for (int y = 0; y < 540; ++y) {
        // The width stays at 720, so one tap serves a whole output row: source rows a and b mixed
        // by weight w.
        const ScaleTap t = TapAt(y, 400, 540, k);
        for (int x = 0; x < 720; ++x)
            differ += aspect.At(x, y) !=
                      Mix(native.At(x, static_cast<int>(t.a)), native.At(x, static_cast<int>(t.b)), t.w);
    }
    EXPECT_EQ(differ, 0);

    ASSERT_EQ(twice.width, 1440);
    ASSERT_EQ(twice.height, 800);
    // Doubling must be exact: output pixels (6,4), (7,4), (6,5) and (7,5) all show native pixel
    // (3,2).
    differ = 0;
    for (int y = 0; y < 800; ++y)
        for (int x = 0; x < 1440; ++x) differ += twice.At(x, y) != native.At(x / 2, y / 2);
    EXPECT_EQ(differ, 0);
}

TEST_F(PngExport, TheOverviewIsThe320x200ViewersBand) {
    // The overview draws one pixel a column and two pixel rows a line, so 120 lines of 80 columns
    // make 80 x 240. That is taller than the viewer's screen, so the comparison below covers the
    // top part.
    Write("PIECE.ANS", Piece(1, 120));
    ASSERT_EQ(Run("-j 1 --overview -o out in/PIECE.ANS").code, 0);
    const Rgb png = ReadPng(dir_ / "out" / "PIECE.ANS.png");
    ASSERT_EQ(png.width, 80);
    ASSERT_EQ(png.height, 240);

    Settings().drive_root = (dir_ / "in").string();
    Settings().start_dir = (dir_ / "in").string();
    HeadlessHost host;
    Picture shown;
    // Gives the viewer time to draw before the screen is captured.
    host.Frames(3);
    host.At([&] { ScanOut(shown); });
    host.Tap(kEsc);
    host.Frames(3);
    RunPc(host, [&] {
        CaptureFont();
        BuildDensity(400);
        AllocStore();
        LoadSelected("PIECE.ANS");
        InstallKeyHook();
        ViewOverview320();
        EndProgram(0);
    });
    ASSERT_EQ(shown.width, 320);
    // Window lines 1-99 at rows 2-199 show document lines 0-98.
    int differ = 0;
    // 99 lines of two pixel rows make 198. The 80-pixel band is centred on the 320-pixel screen,
    // so it starts at column 120.
    for (int y = 0; y < 198; ++y)
        for (int x = 0; x < 80; ++x)
            differ += png.At(x, y) != shown.pixels[static_cast<size_t>(y + 2) * 320 + 120 + x];
    EXPECT_EQ(differ, 0);
}

TEST_F(PngExport, ManyWorkersWriteTheSameBytesAsOne) {
    std::string args;
    for (int i = 0; i < 9; ++i) {
        const std::string name = "P" + std::to_string(i) + ".ANS";
        // The lengths run from 20 to 1220 rows, so workers finish at different times, and the last
        // two pieces also need a second store window.
        Write(name, Piece(i * 7, 20 + 150 * i));
        args += " in/" + name;
    }
    ASSERT_EQ(Run("-j 1 -o out" + args).code, 0);
    fs::rename(dir_ / "out", dir_ / "one");
    fs::create_directories(dir_ / "out");
    // Written without a space to cover that form of the option too.
    ASSERT_EQ(Run("-j4 -o out" + args).code, 0);
    for (int i = 0; i < 9; ++i) {
        const std::string png = "P" + std::to_string(i) + ".ANS.png";
        EXPECT_EQ(ReadFile(dir_ / "one" / png), ReadFile(dir_ / "out" / png)) << png;
    }
    // Standard output gives the same picture as the file.
    ASSERT_EQ(Run("-o - in/P3.ANS > p3.png").code, 0);
    EXPECT_EQ(ReadFile(dir_ / "p3.png"), ReadFile(dir_ / "one" / "P3.ANS.png"));
}

// One line for each input that fails, naming it and why; the others are
// written; nothing else appears anywhere.
TEST_F(PngExport, BadInputsFailAloneAndLeaveNothingBehind) {
    Write("GOOD.ANS", Piece(1, 3));
    fs::create_directories(dir_ / "in" / "SUB");
    // Opening a pipe that has no writer would normally block, so the exporter has to refuse it
    // instead of waiting for data.
    ASSERT_EQ(mkfifo((dir_ / "in" / "PIPE.ANS").c_str(), 0644), 0);
    // A directory where the PNG should go: the rename over it fails.
    fs::create_directories(dir_ / "out" / "BLOCKED.ANS.png");
    Write("BLOCKED.ANS", Piece(1, 2));
    // Messages are searched for one by one and not compared as a block, so their order does not
    // matter when several workers run.
    for (const int workers : {1, 3}) {
        SCOPED_TRACE(workers);
        const Outcome o = Run("-j " + std::to_string(workers) +
                              " -o out in/MISSING.ANS in/GOOD.ANS in/SUB in/PIPE.ANS in/BLOCKED.ANS");
        EXPECT_EQ(o.code, 1);
        EXPECT_NE(o.err.find("in/MISSING.ANS: No such file or directory\n"), std::string::npos) << o.err;
        EXPECT_NE(o.err.find("in/SUB: a directory (give -r"), std::string::npos) << o.err;
        EXPECT_NE(o.err.find("in/PIPE.ANS: not a regular file\n"), std::string::npos) << o.err;
        EXPECT_NE(o.err.find("in/BLOCKED.ANS: cannot write out/BLOCKED.ANS.png: Is a directory\n"),
                  std::string::npos)
            << o.err;
        // Four bad inputs give four lines; the good one is silent.
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 4) << o.err;
        std::vector<std::string> written;
        // Listing the whole directory also catches a temporary file left behind by the failed
        // rename.
        for (const auto& e : fs::directory_iterator(dir_ / "out"))
            written.push_back(e.path().filename().string());
        std::sort(written.begin(), written.end());
        EXPECT_EQ(written, (std::vector<std::string>{"BLOCKED.ANS.png", "GOOD.ANS.png"}));
        EXPECT_TRUE(fs::is_directory(dir_ / "out" / "BLOCKED.ANS.png"));
        // Removed so that the next pass has to write it again and cannot pass on the old file.
        fs::remove(dir_ / "out" / "GOOD.ANS.png");
    }
    std::vector<std::string> inputs;
    for (const auto& e : fs::directory_iterator(dir_ / "in")) inputs.push_back(e.path().filename().string());
    EXPECT_EQ(inputs.size(), 4u) << "nothing written beside the inputs";

    // An output directory no file can be made in.
    std::string unwritable = "/proc";
    // Permission bits do not stop root, so root gets /proc, where no file can be created; other
    // users get a directory without write permission.
    if (geteuid() != 0) {
        fs::create_directories(dir_ / "locked");
        chmod((dir_ / "locked").c_str(), 0500);
        unwritable = (dir_ / "locked").string();
    }
    const Outcome o = Run("-j 1 -o " + unwritable + " in/GOOD.ANS");
    EXPECT_EQ(o.code, 1);
    EXPECT_NE(o.err.find("in/GOOD.ANS: cannot write " + unwritable + "/GOOD.ANS.png: "), std::string::npos)
        << o.err;
}

TEST_F(PngExport, BadCommandLinesExitWithTwo) {
    Write("A.ANS", "a");
    Write("B.ANS", "b");
    const struct {
        std::string args;
        const char* says;
    } cases[] = {
        {"", "no file given"},
        {"--sparkle in/A.ANS", "unknown option '--sparkle'"},
        {"-j 0 in/A.ANS", "-j needs a number"},
        {"--scale 9 in/A.ANS", "--scale needs a number"},
        {"-o in/A.ANS in/B.ANS", "not a directory"},
        {"-o - in/A.ANS in/B.ANS", "give one file"},
        {"--blink --ice in/A.ANS", "not with --ice"},
    };
    // Exit code 2 means that the command line was refused, as distinct from 1 for inputs that
    // failed.
    for (const auto& c : cases) {
        const Outcome o = Run(c.args);
        EXPECT_EQ(o.code, 2) << c.args;
        EXPECT_NE(o.err.find(c.says), std::string::npos) << c.args << ": " << o.err;
    }
    // A refused command line must not have drawn its valid input first.
    EXPECT_FALSE(fs::exists(dir_ / "in" / "A.ANS.png"));
}

// -r finds what the browser would list, in directories and in art packs.
TEST_F(PngExport, RecursionWalksDirectoriesAndPacks) {
    fs::create_directories(dir_ / "in" / "sub");
    Write("sub/DEEP.ANS", Piece(1, 2));
    Write("notes.doc", "not art");
    fs::create_directories(dir_ / "in" / "junk");
    Write("junk/notes.doc", "not art either");
    Write("ANSI", "no extension: no mask finds it");
    Write("long name.ansi", Piece(1, 2));  // LONGNA~1.ANS to DOS
    // A member's path becomes part of a flat file name, with the slash turned into a dash:
    // DIR/INNER.PCB is written as pack.zip-DIR-INNER.PCB.png.
    const std::string pack = archive_test::Make({{"PACKED.ANS", Piece(5, 3)},
                                                 {"DIR/", "", archive_test::Member::Dir},
                                                 {"DIR/INNER.PCB", "@X1Fhi\r\n"},
                                                 {"README.DOC", "no"}});
    Write("pack.zip", pack);
    // The same bytes as the member in the pack, as the reference for the comparison below.
    Write("PACKED.ANS", Piece(5, 3));

    const Outcome o = Run("-j 2 -r -o out in");
    EXPECT_EQ(o.code, 0) << o.err;
    // Files that no mask finds are passed over in silence; they are not errors here.
    EXPECT_EQ(o.err, "");
    EXPECT_TRUE(fs::exists(dir_ / "out" / "sub" / "DEEP.ANS.png"));
    EXPECT_TRUE(fs::exists(dir_ / "out" / "pack.zip-DIR-INNER.PCB.png"));
    EXPECT_TRUE(fs::exists(dir_ / "out" / "long name.ansi.png"));
    EXPECT_FALSE(fs::exists(dir_ / "out" / "notes.doc.png"));
    EXPECT_FALSE(fs::exists(dir_ / "out" / "ANSI.png"));
    EXPECT_FALSE(fs::exists(dir_ / "out" / "junk")) << "no directory without a picture in it";
    EXPECT_FALSE(fs::exists(dir_ / "out" / "pack.zip-README.DOC.png"));
    EXPECT_EQ(ReadFile(dir_ / "out" / "pack.zip-PACKED.ANS.png"), ReadFile(dir_ / "out" / "PACKED.ANS.png"))
        << "a member is drawn as the same file on disk";

    // Without -r a pack is a directory to the viewer.
    const Outcome plain = Run("-j 1 -o out in/pack.zip");
    EXPECT_EQ(plain.code, 1);
    EXPECT_NE(plain.err.find("in/pack.zip: an art pack"), std::string::npos) << plain.err;
}

// Pictures that pack well and that do not pack at all (noise needs more room
// than the compressor is first given), at one and two times, come back from
// the file as they went in.
TEST_F(PngExport, WrittenPicturesReadBackPixelForPixel) {
    uint32_t palette[16];
    // The factor gives each channel its own step without carrying into the next: entry 15 is
    // 0xE1C3A5. A wrong index or swapped channels therefore change the colour.
    for (uint32_t i = 0; i < 16; ++i) palette[i] = i * 0x0F0D0B;
    // Two pixels share a byte, so a row of 720 takes 360 bytes.
    const int width = 720, height = 400, stride = width / 2;
    // A fixed seed gives the same noise in every run, so a failure can be repeated.
    uint32_t seed = 12345;
    const auto noise = [&seed] {
        seed = seed * 1103515245u + 12345u;
        // The upper bits are used because the low bits of such a generator repeat after a short
        // period.
        return static_cast<uint8_t>(seed >> 16);
    };
    struct Case {
        const char* name;
        bool noisy;
        int scale;
    } cases[] = {{"flat", false, 1}, {"noise", true, 1}, {"noise, twice as large", true, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> rows(static_cast<size_t>(stride) * height);
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i] = c.noisy ? noise() : static_cast<uint8_t>(0x3A + (i / stride) % 4);
        PngShape shape;
        shape.width = width;
        shape.height = height;
        shape.scale = c.scale;
        PngPicture png;
        PngBegin(png, shape, palette);
        // The rows are handed over in two halves, so the writer has to carry its state from one
        // call to the next.
        PngRows(png, rows.data(), stride, height / 2);
        PngRows(png, rows.data() + stride * height / 2, stride, height / 2);
        const fs::path path = dir_ / "picture.png";
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::string error;
        // Not an ASSERT, so that the file is still closed when writing fails.
        EXPECT_TRUE(PngWrite(png, f, error)) << error;
        // Closing flushes the buffered bytes; the picture is then opened again by name.
        std::fclose(f);
        const Rgb back = ReadPng(path);
        ASSERT_EQ(back.width, width * c.scale);
        ASSERT_EQ(back.height, height * c.scale);
        int wrong = 0;
        for (int y = 0; y < back.height; ++y)
            for (int x = 0; x < back.width; ++x) {
                // Maps an output pixel back to its source. The left pixel of a pair is in the high
                // four bits: sx = 5 reads the low half of byte 2.
                const int sx = x / c.scale, sy = y / c.scale;
                const uint8_t byte = rows[static_cast<size_t>(sy) * stride + sx / 2];
                wrong += back.At(x, y) != palette[sx & 1 ? byte & 15 : byte >> 4];
            }
        EXPECT_EQ(wrong, 0);
    }
}

}  // namespace
