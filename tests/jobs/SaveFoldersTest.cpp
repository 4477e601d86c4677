/*
 * Tests where a job saves its video and writes its scratch page. SaveFolders::For decides from the
 * program folder, whether it is writable and the user's folders. UserFolders::OfThisUser fills
 * those folders from HOME, the user-dirs.dirs file under XDG_CONFIG_HOME, and XDG_CACHE_HOME,
 * which ScopedVariable sets per case and restores afterwards. Make creating the folders is tested
 * on its own. A whole job through JobHarness, with Folders overridden for a system install, closes
 * the file.
 */
#include "jobs/SaveFolders.h"

#include "JobHarness.h"

#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using test::FixtureServer;
using test::ReadFile;
using test::Response;
using test::VideoPage;

// The rule: which folders a program in /opt/p/ gets, from whether it can write there and from the user's
// folders.
TEST(SaveFoldersRule, BesideAWritableProgramElseInTheUsersFolders) {
    // UserFolders is brace-built in the order home, videos, cache.
    struct Case {
        const char* name;
        bool writable;
        UserFolders user;
        std::string videoFolder, scratchPage;
    } cases[] = {
        {"writable program folder",
         true,
         {"/home/u", "/home/u/Vidéos", "/home/u/.cache"},
         "/opt/p/My Videos",
         "youtube.0"},
        {"writable, no user folders", true, {}, "/opt/p/My Videos", "youtube.0"},
        {"system install, Videos folder named",
         false,
         {"/home/u", "/home/u/Vidéos", "/home/u/.cache"},
         "/home/u/Vidéos/Vantrel",
         "/home/u/.cache/vantrel/youtube.0"},
        {"system install, Videos elsewhere, cache moved",
         false,
         {"/home/u", "/data/films", "/tmp/c"},
         "/data/films/Vantrel",
         "/tmp/c/vantrel/youtube.0"},
        {"system install, Videos folder is the home",
         false,
         {"/home/u", "/home/u", "/home/u/.cache"},
         "/home/u/Videos/Vantrel",
         "/home/u/.cache/vantrel/youtube.0"},
        {"system install, no Videos folder, no cache named",
         false,
         {"/home/u", "", ""},
         "/home/u/Videos/Vantrel",
         "/home/u/.cache/vantrel/youtube.0"},
        {"system install, no home", false, {"", "", ""}, "/Videos/Vantrel", "/.cache/vantrel/youtube.0"},
    };
    // A writable program folder wins and the user's folders are ignored. Otherwise the video goes
    // in videos + "/Vantrel" and the page in cache + "/vantrel/youtube.0". An empty videos folder,
    // or one equal to home, falls back to home + "/Videos"; an empty cache falls back to home +
    // "/.cache"; with no home both start at "/".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto folders = SaveFolders::For("/opt/p/", c.writable, c.user);
        EXPECT_EQ(folders.VideoFolder(), c.videoFolder);
        EXPECT_EQ(folders.ScratchPage(), c.scratchPage);
    }
}

// The environment variable `name` set to `value` (unset for nothing) while it lives, as it was after.
class ScopedVariable {
public:
    // The old value is read before Set overwrites it; when the variable was unset, m_was stays
    // empty and the destructor unsets it again.
    ScopedVariable(const char* name, const std::optional<std::string>& value) : m_name(name) {
        if (const char* was = std::getenv(name))
            m_was = was;
        Set(value);
    }
    // Locals are destroyed in reverse, so the cache, config and HOME variables are restored in
    // that order.
    ~ScopedVariable() { Set(m_was); }
    // A copy would restore the old value a second time, after the original.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    void Set(const std::optional<std::string>& value) {
        if (value)
            ::setenv(m_name, value->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* m_name;
    std::optional<std::string> m_was;
};

// What the desktop names for a user whose home, settings and cache are temporary folders.
TEST(UserFoldersOfThisUser, ReadTheUsersSettingsAndCache) {
    struct Case {
        const char* name;
        std::optional<std::string> userDirs; // the line in user-dirs.dirs; none: no such file
        bool cacheSet;                       // XDG_CACHE_HOME set, else ~/.cache
        // "../cache" because the set cache is top/cache while home is top/home.
        std::string videos, cache;           // relative to the home; "" for the home itself
    } cases[] = {
        {"Videos folder named", "XDG_VIDEOS_DIR=\"$HOME/Vidéos\"", true, "Vidéos", "../cache"},
        {"Videos folder absolute", "XDG_VIDEOS_DIR=\"@HOME@/films\"", false, "films", ".cache"},
        {"Videos folder is the home", "XDG_VIDEOS_DIR=\"$HOME/\"", false, "", ".cache"},
        {"no settings file", std::nullopt, false, "Videos", ".cache"},
        {"settings without Videos", "XDG_MUSIC_DIR=\"$HOME/Music\"", true, "Videos", "../cache"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir temporary;
        ASSERT_TRUE(temporary.isValid());
        const fs::path top = temporary.path().toStdString();
        const fs::path home = top / "home", config = top / "config";
        fs::create_directories(home);
        fs::create_directories(config);
        if (c.userDirs) {
            std::string line = *c.userDirs;
            // The absolute case uses the real home path; 6 is the length of "@HOME@". "$HOME" is
            // left for OfThisUser to expand.
            if (const auto at = line.find("@HOME@"); at != std::string::npos)
                line.replace(at, 6, home.string());
            // A comment line precedes the setting, so the reader must pass over it.
            std::ofstream(config / "user-dirs.dirs") << "# written by the test\n" << line << "\n";
        }
        ScopedVariable homeVariable("HOME", home.string());
        ScopedVariable configVariable("XDG_CONFIG_HOME", config.string());
        // With cacheSet false the variable is unset, so the default home/.cache is expected.
        ScopedVariable cacheVariable("XDG_CACHE_HOME",
                                     c.cacheSet ? std::optional<std::string>((top / "cache").string())
                                                : std::nullopt);

        const auto user = UserFolders::OfThisUser();
        EXPECT_EQ(user.home, home.string());
        // lexically_normal folds "home/../cache" into top/cache; an empty videos means the home
        // path itself, with no trailing slash.
        EXPECT_EQ(user.videos,
                  c.videos.empty() ? home.string() : (home / c.videos).lexically_normal().string());
        EXPECT_EQ(user.cache, (home / c.cache).lexically_normal().string());
    }
}

TEST(SaveFoldersMake, BesideTheProgramOnlyMyVideosItself) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto program = dir.path().toStdString() + "/";
    // Make creates only the last level: a second call does nothing, and a missing parent leaves
    // nothing made and nothing thrown.
    const auto beside = SaveFolders::BesideProgram(program);
    beside.Make();
    EXPECT_TRUE(fs::is_directory(program + "My Videos"));
    beside.Make(); // already there: nothing happens
    EXPECT_TRUE(fs::is_directory(program + "My Videos"));

    const auto deeper = dir.path().toStdString() + "/missing/parent/";
    SaveFolders::BesideProgram(deeper).Make(); // failure is not reported
    EXPECT_FALSE(fs::exists(deeper + "My Videos"));
}

TEST(SaveFoldersMake, InTheUsersFoldersWithTheFoldersAbove) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string home = dir.path().toStdString() + "/home";
    fs::create_directory(home);
    // Empty videos and cache fall back under home, and Make creates the missing parents Videos and
    // .cache too.
    const auto folders = SaveFolders::InUserFolders({home, "", ""});
    folders.Make();
    EXPECT_TRUE(fs::is_directory(home + "/Videos/Vantrel"));
    EXPECT_TRUE(fs::is_directory(home + "/.cache/vantrel"));
    EXPECT_FALSE(fs::exists(folders.ScratchPage())) << "the page is the job's to write";
}

// A whole job of a system install: the video in the user's Videos folder, the scratch page in the cache,
// the finished question and the folder opened naming them, nothing in the working directory.
class SystemInstallJob : public test::JobHarness {
public:
    // Every job the harness runs then uses system-install folders; false marks the program folder
    // as not writable.
    SaveFolders Folders() const override {
        return SaveFolders::For(programFolder, false, {Home(), Home() + "/Vidéos", Home() + "/.cache"});
    }
    std::string Home() const { return root.path().toStdString() + "/home"; }
};

TEST_F(SystemInstallJob, TheVideoGoesIntoTheUsersVideosFolder) {
    const auto link = ServeVideo("cats-on-a-treadmill", Response::generated(70'000));
    window.answers = {true};
    Drop(link);

    // The non-ASCII folder name checks that its bytes reach the saved path unchanged.
    const auto saved = Home() + "/Vidéos/Vantrel/cats-on-a-treadmill.flv";
    EXPECT_EQ(window.shown, std::vector<std::string>{Finished(saved)});
    // The opened folder keeps a trailing '/', while the selected entry is the file itself.
    EXPECT_EQ(window.opened, std::vector<std::string>{Home() + "/Vidéos/Vantrel/"});
    EXPECT_EQ(window.selected, std::vector<std::string>{saved});
    EXPECT_EQ(ReadFile(saved), FixtureServer::patternBytes(70'000));
    EXPECT_EQ(ReadFile(Home() + "/.cache/vantrel/youtube.0"),
              VideoPage(site.url("/media/cats-on-a-treadmill.jpg")));
    // Tree lists files under the fixture's root, so exactly two files means nothing was written
    // elsewhere there.
    EXPECT_EQ(Tree(), (std::vector<std::string>{"home/.cache/vantrel/youtube.0",
                                                "home/Vidéos/Vantrel/cats-on-a-treadmill.flv"}))
        << "nothing beside the program, nothing in the working directory";
}

} // namespace
} // namespace vantrel
