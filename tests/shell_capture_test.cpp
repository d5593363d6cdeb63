// Where the window's captures go and what they are called: the pictures
// folder by the environment, and a name by the local time that never
// replaces an earlier capture.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "shell/window_capture.h"
#include "tests/harness.h"

namespace {

bool is_dir(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(CaptureFolder, PicturesDirThenUserDirsThenHomePicturesThenTheCurrentFolder) {
    const std::string root = omx_test::temp_dir();
    const std::string xdg = root + "/xdg", home = root + "/home";
    mkdir(xdg.c_str(), 0755);
    mkdir(home.c_str(), 0755);
    mkdir((home + "/.config").c_str(), 0755);
    mkdir((home + "/Bilder").c_str(), 0755);
    mkdir((root + "/abs").c_str(), 0755);
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    unsetenv("XDG_CONFIG_HOME");
    const struct {
        const char* xdg;        // nullptr: unset
        std::string user_dirs;  // the line in ~/.config/user-dirs.dirs; empty: no file
        bool home_pictures;
        std::string want;
    } cases[] = {
        {"xdg", "XDG_PICTURES_DIR=\"$HOME/Bilder\"", true, xdg + "/ombrix"},
        {nullptr, "XDG_PICTURES_DIR=\"$HOME/Bilder\"", true, home + "/Bilder/ombrix"},
        {nullptr, "", true, home + "/Pictures/ombrix"},
        {"missing", "", true, home + "/Pictures/ombrix"},
        {"", "", true, home + "/Pictures/ombrix"},
        // An absolute path as written, and a folder that is not there passed over.
        {nullptr, "XDG_PICTURES_DIR=\"" + root + "/abs\"", false, root + "/abs/ombrix"},
        {nullptr, "XDG_PICTURES_DIR=\"$HOME/Fotos\"", true, home + "/Pictures/ombrix"},
        {nullptr, "XDG_MUSIC_DIR=\"$HOME/Bilder\"", false, cwd},
        {nullptr, "", false, cwd},
    };
    for (const auto& c : cases) {
        std::system(("rm -rf '" + home + "/Pictures'").c_str());
        if (c.home_pictures) mkdir((home + "/Pictures").c_str(), 0755);
        const std::string user_dirs = home + "/.config/user-dirs.dirs";
        std::remove(user_dirs.c_str());
        if (!c.user_dirs.empty())
            omx_test::write_file(user_dirs, "# a comment\n" + c.user_dirs + "\n");
        if (c.xdg)
            setenv("XDG_PICTURES_DIR", (*c.xdg ? root + "/" + c.xdg : std::string()).c_str(), 1);
        else
            unsetenv("XDG_PICTURES_DIR");
        setenv("HOME", home.c_str(), 1);
        char out[4096];
        ASSERT_TRUE(omx_capture_dir(out, sizeof out));
        EXPECT_EQ(out, c.want) << (c.xdg ? c.xdg : "unset") << ", "
                               << (c.user_dirs.empty() ? "no user-dirs.dirs" : c.user_dirs);
        EXPECT_TRUE(is_dir(out)) << out;  // the ombrix folder is made
    }
    setenv("XDG_PICTURES_DIR", xdg.c_str(), 1);
    char tiny[8];
    EXPECT_FALSE(omx_capture_dir(tiny, sizeof tiny));
    std::system(("rm -rf '" + root + "'").c_str());
}

TEST(CaptureFolder, NamesTakeTheLocalTimeAndNeverReplaceAFile) {
    setenv("TZ", "UTC", 1);
    tzset();
    const std::string dir = omx_test::temp_dir();
    const long long at = 1797623626;  // 2026-12-18 19:53:46 UTC
    char out[4096];
    for (const char* want : {"ombrix-20261218-195346.png", "ombrix-20261218-195346-2.png",
                             "ombrix-20261218-195346-3.png"}) {
        ASSERT_TRUE(omx_capture_name(out, sizeof out, dir.c_str(), "png", at));
        EXPECT_EQ(out, dir + "/" + want);
        std::fclose(std::fopen(out, "wb"));
    }
    ASSERT_TRUE(omx_capture_name(out, sizeof out, dir.c_str(), "gif", at));
    EXPECT_EQ(out, dir + "/ombrix-20261218-195346.gif");
    char tiny[16];
    EXPECT_FALSE(omx_capture_name(tiny, sizeof tiny, dir.c_str(), "png", at));
    std::system(("rm -rf '" + dir + "'").c_str());
}

TEST(CaptureFolder, ANameIsTakenAtOnceAndNoLinkIsFollowed) {
    setenv("TZ", "UTC", 1);
    tzset();
    const std::string dir = omx_test::temp_dir();
    const long long at = 1797623626;
    // A dangling link planted at the name the clock gives: passed over, and
    // its target never made.
    const std::string target = dir + "/target";
    ASSERT_EQ(symlink(target.c_str(), (dir + "/ombrix-20261218-195346.png").c_str()), 0);
    char out[4096];
    ASSERT_TRUE(omx_capture_name(out, sizeof out, dir.c_str(), "png", at));
    EXPECT_EQ(out, dir + "/ombrix-20261218-195346-2.png");
    EXPECT_FALSE(is_dir(target) || access(target.c_str(), F_OK) == 0);
    // The name is taken as it is given, so a second program in the same
    // second gets another.
    struct stat st;
    ASSERT_EQ(lstat(out, &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_size, 0);
    ASSERT_TRUE(omx_capture_name(out, sizeof out, dir.c_str(), "png", at));
    EXPECT_EQ(out, dir + "/ombrix-20261218-195346-3.png");
    std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
