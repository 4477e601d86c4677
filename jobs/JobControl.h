#pragma once

#include "http/HttpClient.h"
#include "jobs/IJobWindow.h"
#include "jobs/JobEnd.h"
#include "jobs/JobLimits.h"

#include <QtGlobal>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace vantrel {

class MessageChannel;
class TGetPage;
struct ResolvedVideo;

// The window's side of one download job: from a dropped link to the end report, and the Stop command.
// Everything here runs on the UI thread.
class JobControl {
public:
    inline static const std::string kScratchPageFile = "youtube.0";
    // The user's texts in English, as the source of their translations (context "JobControl"); the user
    // sees them in the language of the locale (Translated).
    inline static const std::string kUrlWarning =
        QT_TRANSLATE_NOOP("JobControl", "Please Drag URL correctly");
    inline static const std::string kDownloadError =
        QT_TRANSLATE_NOOP("JobControl", "Download error, please check your internet connection and retry");
    inline static const std::string kNoVideo =
        QT_TRANSLATE_NOOP("JobControl", "The Break URL is not correct or too old, Please change another URL");
    inline static const std::string kFinishedCaption = QT_TRANSLATE_NOOP("JobControl", "Congratulation");
    // The finished question; %1 is the saved file's path.
    static constexpr const char* kFinishedQuestion = QT_TRANSLATE_NOOP(
        "JobControl",
        "Download finished. The video is saved as %1. Do you want to open the folder to view the video?");

    // `source`, one of the texts above, in the language of the program's translation; unchanged without one.
    static std::string Translated(const std::string& source);

    // `window` receives the worker's messages through `channel`; `programFolder` ends in "/". The fetches
    // keep to `limits`.
    JobControl(IJobWindow& window, std::shared_ptr<MessageChannel> channel, std::string programFolder,
               JobLimits limits = {});
    ~JobControl();
    JobControl(const JobControl&) = delete;
    JobControl& operator=(const JobControl&) = delete;

    // Routes WM_LINK_DROPPED, WM_DOWNLOAD_DONE, WM_DOWNLOAD_FAILED, WM_DOWNLOAD_RECONNECTING and
    // WM_DOWNLOAD_RESUMED; false for any other message. A worker's message whose wParam is not the current
    // worker's id does nothing.
    bool HandleMessage(unsigned message, std::uint64_t wParam);

    // WM_LINK_DROPPED: fetches the page of DroppedUrl, resolves the video and starts a worker. Refused, with
    // nothing done, while a job is under way: from its first step to its end there is one.
    void StartDownload();
    // The Stop button.
    void Button1Click();
    // The window's close: a running worker is stopped as Stop does, its scratch file left where it is, and
    // its thread joined within kCloseBound; logged when it did not end by then.
    void EndAtClose() noexcept;
    static constexpr std::chrono::milliseconds kCloseBound{1000};

    const std::string& SavePath() const { return m_savePath; }
    // Why the last job ended without a video, for the developer (also logged under vantrel.jobs, and offered
    // as the box's details beside its fixed text); empty after a job that saved its video.
    const std::string& LastFailure() const { return m_lastFailure; }
    const std::string& ProgramFolder() const { return m_programFolder; }

private:
    // StartDownload's steps up to a running worker, which it keeps in m_worker; any return or exception
    // short of that leaves `end` saying how the job ends.
    void StartJob(const std::string& link, JobEnd& end);
    // The window made ready for the fetch, after the messages already waiting and the link's warning.
    void PrepareWindow(const std::string& link);
    // The link's page into the scratch page file, under the busy cursor: done, or why not.
    HttpResult FetchPage(const std::string& link);
    // A worker for `video`, running and kept in m_worker; false when none could be started.
    bool StartWorker(const ResolvedVideo& video);
    // Whether `wParam` of an end message names the current job's worker; an end from anyone else is logged
    // and ends nothing.
    bool FromCurrentWorker(unsigned message, std::uint64_t wParam);
    // WM_DOWNLOAD_DONE (`saved`) or WM_DOWNLOAD_FAILED of the current worker: how its job ended.
    JobEnd WorkerEnd(bool saved);
    // Every end of a job: the cursor, the failure kept and logged, then the box `end` calls for (the
    // finished question, the message with the reason as its details, or none after Stop), then pnl1 and btn1
    // given back and the flags cleared, whatever throws on the way.
    void EndJob(JobEnd end) noexcept;
    // The finished question, and the folder shown after a Yes.
    void AskToOpenFolder(const std::string& savedPath);
    void ShowMessage(JobMessage kind, const std::string& details = {});
    // Inside a catch block: logs the exception being handled as `step`'s failure and adds it to `reason`;
    // never throws.
    static void NoteUnexpected(const char* step, std::string& reason) noexcept;

    IJobWindow& m_window;
    std::shared_ptr<MessageChannel> m_channel;
    std::string m_programFolder;
    JobLimits m_limits;
    // The window's own client for the page fetch (no proxy, cookies kept from job to job).
    HttpClient idhtp1;
    std::string m_savePath;
    std::string m_lastFailure;
    // The current job's worker, kept until its end message has been handled so Stop never reaches a freed
    // one.
    std::shared_ptr<TGetPage> m_worker;
};

} // namespace vantrel
