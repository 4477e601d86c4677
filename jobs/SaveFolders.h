#pragma once

#include <string>

namespace vantrel {

inline constexpr char kScratchPageName[] = "youtube.0";
// The folder of the videos inside the user's Videos folder, and of the scratch page inside the user's cache.
inline constexpr char kUserFolderName[] = "Vantrel";
inline constexpr char kCacheFolderName[] = "vantrel";

// The user's own folders that a system install writes into, as the desktop names them. Each is an absolute
// path without a trailing '/', or empty where the desktop names none.
struct UserFolders {
    std::string home;
    // The Videos folder of the user's settings (user-dirs.dirs, as `xdg-user-dir VIDEOS` reads it).
    std::string videos;
    // $XDG_CACHE_HOME, or ~/.cache.
    std::string cache;

    // This user's, from the environment and the user's settings.
    static UserFolders OfThisUser();
};

// Where a job writes: the folder of its videos and its scratch page. One rule decides both: a program
// whose folder its user can write keeps "My Videos" beside itself and the scratch page in the working
// directory (the per-user install); a program in a folder its user cannot write (the system install)
// writes the videos into the user's Videos folder and the page into the user's cache.
class SaveFolders {
public:
    // The rule, for the program in `programFolder` (ending in "/") run by this user.
    static SaveFolders For(const std::string& programFolder);
    // The rule, with what it looks at given.
    static SaveFolders For(const std::string& programFolder, bool programFolderWritable,
                           const UserFolders& user);
    // "My Videos" in `programFolder` (ending in "/"), the scratch page in the working directory.
    static SaveFolders BesideProgram(const std::string& programFolder);
    // The user's Videos folder's "Vantrel" (or ~/Videos/Vantrel without a Videos folder of one's own: none
    // named, or the home itself), the scratch page in the cache's "vantrel".
    static SaveFolders InUserFolders(const UserFolders& user);

    // The videos' folder, without a trailing '/'.
    const std::string& VideoFolder() const { return m_videoFolder; }
    // The scratch page's path (relative: in the working directory).
    const std::string& ScratchPage() const { return m_scratchPage; }

    // Makes the videos' folder and the scratch page's folder where they are missing: beside the program only
    // "My Videos" itself, in the user's folders the folders above as well. Failures are not reported: the
    // file's open fails then, and says why.
    void Make() const;

private:
    SaveFolders(std::string videoFolder, std::string scratchPage, bool withParents);

    std::string m_videoFolder;
    std::string m_scratchPage;
    bool m_withParents;
};

} // namespace vantrel
