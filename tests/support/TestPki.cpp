/*
 * Makes the TLS tests' certificate set once per program: a fresh temporary folder is filled by the
 * Python script run as a child process, and the result lives in a file-level unique_ptr until the
 * program ends, when its destructor removes the folder. trust() then points OpenSSL's environment
 * at the set's root.
 */
#include "support/TestPki.h"

#include "support/ChildProcess.h"

#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>

namespace vantrel::test {

using namespace std::chrono_literals;

namespace {

std::unique_ptr<TestPki> g_pki;

} // namespace

const TestPki* TestPki::shared(std::string& why) {
    // The function-local static runs this lambda only once. A later call after a failure finds
    // `why` empty, so it gets the generic reason below.
    static const bool made = [&why] {
        char pattern[] = "/tmp/vantrel-pki-XXXXXX";
        if (!::mkdtemp(pattern)) {
            why = "cannot create a temporary directory";
            return false;
        }
        g_pki.reset(new TestPki);
        g_pki->m_folder = pattern;
        ChildProcess maker;
        if (!maker.start("/usr/bin/python3", {VANTREL_TEST_PKI_SCRIPT, g_pki->m_folder})) {
            why = "cannot start python3";
            g_pki.reset();
            return false;
        }
        // All output is read first, so a failing script's messages can be reported; stop then
        // waits up to 60 s for it to exit.
        const std::string output = maker.readAll(60s);
        const auto status = maker.stop(0, 60s);
        if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
            why = "make_test_pki.py failed: " + output;
            g_pki.reset();
            return false;
        }
        return true;
    }();
    if (!made && why.empty())
        why = "the test certificates could not be made";
    return g_pki.get();
}

void TestPki::trust() const {
    const std::string file = m_folder + "/root.pem";
    // Set once: the environment is not written again while other threads may read it.
    if (const char* now = std::getenv("SSL_CERT_FILE"); now && now == file)
        return;
    ::setenv("SSL_CERT_FILE", file.c_str(), 1);
    ::setenv("SSL_CERT_DIR", (m_folder + "/no-certificates").c_str(), 1);
}

TestPki::~TestPki() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    std::filesystem::remove_all(m_folder, ec);
}

} // namespace vantrel::test
