/*
 * Decides where a job writes its videos and scratch page, and creates those folders.
 * For(programFolder) checks whether this user can write the program's folder. It reads the user's
 * home, Videos and cache folders only when that check fails. InUserFolders turns those folders
 * into paths, with fallbacks under the home. The resulting SaveFolders holds both paths and
 * whether Make should also create the missing folders above them.
 */
#include "jobs/SaveFolders.h"

#include "jobs/LinkResolution.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace vantrel {
namespace {

// `path` without trailing separators when it is absolute; empty otherwise (a relative folder from the
// environment or the settings names no folder: the desktop's rules ignore it too).
std::string AbsoluteFolder(const QString& path) {
    // A relative value such as "Videos" gives empty, so InUserFolders falls back to a folder under
    // the home.
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return {};
    // cleanPath drops a trailing '/' and repeated separators ("/home/u/Videos/" becomes
    // "/home/u/Videos"). encodeName gives the file system's bytes.
    return QFile::encodeName(QDir::cleanPath(path)).toStdString();
}

} // namespace

UserFolders UserFolders::OfThisUser() {
    UserFolders user;
    user.home = AbsoluteFolder(QDir::homePath());
    user.videos = AbsoluteFolder(QStandardPaths::writableLocation(QStandardPaths::MoviesLocation));
    user.cache = AbsoluteFolder(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation));
    return user;
}

SaveFolders::SaveFolders(std::string videoFolder, std::string scratchPage, bool withParents)
    : m_videoFolder(std::move(videoFolder)), m_scratchPage(std::move(scratchPage)),
      m_withParents(withParents) {}

SaveFolders SaveFolders::For(const std::string& programFolder) {
    // access tests with the real user and group IDs; W_OK alone is enough to choose between the
    // two layouts.
    const bool writable = ::access(programFolder.c_str(), W_OK) == 0;
    // A writable program folder never needs the user's folders, so they are read only in the other
    // case.
    return For(programFolder, writable, writable ? UserFolders{} : UserFolders::OfThisUser());
}

SaveFolders SaveFolders::For(const std::string& programFolder, bool programFolderWritable,
                             const UserFolders& user) {
    return programFolderWritable ? BesideProgram(programFolder) : InUserFolders(user);
}

SaveFolders SaveFolders::BesideProgram(const std::string& programFolder) {
    return SaveFolders(vantrel::VideoFolder(programFolder), kScratchPageName, false);
}

SaveFolders SaveFolders::InUserFolders(const UserFolders& user) {
    // With no home known, the root takes its place, giving "/Videos/Vantrel" and
    // "/.cache/vantrel/youtube.0".
    const std::filesystem::path home = user.home.empty() ? std::string("/") : user.home;
    // xdg-user-dir names the home itself for a Videos folder that the settings do not name.
    const bool ownVideos = !user.videos.empty() && std::filesystem::path(user.videos) != home;
    const auto videos = ownVideos ? std::filesystem::path(user.videos) : home / "Videos";
    // An empty cache means $XDG_CACHE_HOME gave nothing absolute, so the fallback is
    // "<home>/.cache".
    const auto cache = user.cache.empty() ? home / ".cache" : std::filesystem::path(user.cache);
    return SaveFolders((videos / kUserFolderName).string(),
                       (cache / kCacheFolderName / kScratchPageName).string(), true);
}

void SaveFolders::Make() const {
    std::error_code ec;
    // Beside the program only "My Videos" is made, since the program's folder already exists.
    // Errors land in ec and are dropped.
    if (!m_withParents) {
        if (!std::filesystem::is_directory(m_videoFolder, ec))
            std::filesystem::create_directory(m_videoFolder, ec);
        return;
    }
    // A new user may lack the Videos or cache folder, so every missing folder on both paths is
    // created.
    std::filesystem::create_directories(m_videoFolder, ec);
    std::filesystem::create_directories(std::filesystem::path(m_scratchPage).parent_path(), ec);
}

} // namespace vantrel
