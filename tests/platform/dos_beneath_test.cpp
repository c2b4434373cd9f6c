// Nothing outside drive C: is reached, with the kernel resolving paths and
// with the component walk used where it cannot: links followed inside the
// root and refused outside it, and a directory and a pack swapped with links
// to outside ones while listings and opens run.
#include <fcntl.h>
#include <stdio.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/archive_fixture.h"
#include "platform/dos_dir.h"
#include "platform/dos_fixture.h"

namespace dos_test {
namespace {

// Drive C: is `root_/c`; `root_/outside` lies beside it.
class DosBeneath : public DosTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        DosTest::SetUp();
        c_ = root_ / "c";
        outside_ = root_ / "outside";
        fs::create_directory(c_);
        fs::create_directory(outside_);
        Settings().drive_root = c_.string();
        Settings().start_dir = c_.string();
        ResolveInKernel(GetParam());
    }
    void TearDown() override {
        ResolveInKernel(true);
        DosTest::TearDown();
    }
    fs::path c_, outside_;
};

struct LinkCase {
    const char* name;    // made in C:\SUB
    std::string target;  // "@" stands for the root's host path
    std::string seen;    // what opening SUB\<name> gives, "<error 2>" when it is not there
};

TEST_P(DosBeneath, LinksAreFollowedOnlyInsideTheRoot) {
    fs::create_directory(c_ / "sub");
    WriteFile(c_ / "top.txt", "top");
    WriteFile(c_ / "sub" / "here.txt", "here");
    WriteFile(outside_ / "out.txt", "OUTSIDE");
    fs::create_directory_symlink("..", c_ / "sub" / "up");
    const LinkCase cases[] = {
        {"rel.txt", "here.txt", "here"},
        {"parent.txt", "../top.txt", "top"},
        {"abs.txt", "@/top.txt", "top"},
        {"chain.txt", "parent.txt", "top"},
        {"viaup.txt", "up/sub/here.txt", "here"},
        {"out1.txt", "../../outside/out.txt", "<error 2>"},
        {"out2.txt", "up/../outside/out.txt", "<error 2>"},
        {"out3.txt", "@/../outside/out.txt", "<error 2>"},
        {"out4.txt", (root_ / "outside" / "out.txt").string(), "<error 2>"},
        {"out5.txt", "@side/out.txt", "<error 2>"},  // the root's path as a prefix of another
        {"loop1.txt", "loop2.txt", "<error 2>"},
        {"loop2.txt", "loop1.txt", "<error 2>"},
        {"magic.txt", "/proc/self/cwd/top.txt", "<error 2>"},
        {"gone.txt", "nothing.txt", "<error 2>"},
    };
    for (const LinkCase& l : cases) {
        std::string target = l.target;
        if (target[0] == '@') target = c_.string() + target.substr(1);
        fs::create_symlink(target, c_ / "sub" / l.name);
    }
    fs::create_directory_symlink(root_, c_ / "outer");
    Start();
    for (const LinkCase& l : cases) EXPECT_EQ(ReadWhole(std::string("\\SUB\\") + l.name), l.seen) << l.name;
    EXPECT_EQ(ReadWhole("\\SUB\\UP\\SUB\\UP\\TOP.TXT"), "top");
    EXPECT_EQ(ReadWhole("\\OUTER\\OUTSIDE\\OUT.TXT"), "<error 3>");
    EXPECT_TRUE(ChangeDir("\\OUTER").cf);
    std::vector<std::string> listed = Names(FindAll("\\SUB\\*.TXT", 0));
    EXPECT_EQ(listed, (std::vector<std::string>{"ABS.TXT", "CHAIN.TXT", "HERE.TXT", "PARENT.TXT", "REL.TXT",
                                                "VIAUP.TXT"}));
}

// A directory and a pack that a process writing inside the root swaps with
// links to outside ones as fast as it can: listings and opens show the inside
// ones or fail, never a name or a byte from outside.
TEST_P(DosBeneath, SwapsWithOutsideLinksShowNothingFromOutside) {
    fs::create_directory(c_ / "swap");
    WriteFile(c_ / "swap" / "art.txt", "inside");
    fs::create_directory(outside_ / "dir");
    WriteFile(outside_ / "dir" / "art.txt", "OUTSIDE");
    WriteFile(outside_ / "dir" / "secret.txt", "OUTSIDE");
    fs::create_directory_symlink(outside_ / "dir", c_ / "swap-link");
    using archive_test::Member;
    WriteFile(c_ / "pack.zip", archive_test::Make({Member("art.txt", "inside")}));
    WriteFile(outside_ / "pack.zip",
              archive_test::Make({Member("art.txt", "OUTSIDE"), Member("secret.txt", "OUTSIDE")}));
    fs::create_symlink(outside_ / "pack.zip", c_ / "pack-link");
    Start();

    std::atomic<bool> stop{false};
    std::atomic<long> swaps{0};
    std::thread swapper([&] {
        const std::string a = (c_ / "swap").string(), b = (c_ / "swap-link").string();
        const std::string p = (c_ / "pack.zip").string(), q = (c_ / "pack-link").string();
        while (!stop) {
            renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
            renameat2(AT_FDCWD, p.c_str(), AT_FDCWD, q.c_str(), RENAME_EXCHANGE);
            ++swaps;
        }
    });
    int listings = 0, opens = 0, seenInside = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < end) {
        for (const char* dir : {"\\SWAP\\", "\\PACK.ZIP\\"}) {
            for (const std::string& name : Names(FindAll(std::string(dir) + "*.*", 0x10))) {
                ++listings;
                EXPECT_NE(name, "SECRET.TXT") << dir;
            }
            const std::string got = ReadWhole(std::string(dir) + "ART.TXT");
            ++opens;
            EXPECT_EQ(got.find("OUTSIDE"), std::string::npos) << dir;
            if (got == "inside") ++seenInside;
        }
        if (HasFailure()) break;
    }
    stop = true;
    swapper.join();
    EXPECT_GT(swaps.load(), 1000);
    EXPECT_GT(seenInside, 0);  // the race was run, not only lost
    RecordProperty("listed", listings);
    RecordProperty("opens", opens);
}

INSTANTIATE_TEST_SUITE_P(Resolve, DosBeneath, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Kernel" : "Walk"; });

}  // namespace
}  // namespace dos_test
