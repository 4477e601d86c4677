#pragma once

#include <memory>
#include <string>

namespace vantrel::test {

// The certificates of the TLS tests, made once per test program by make_test_pki.py in a fresh folder that
// goes when the program ends: a root, an intermediate under it, and one server certificate per case (good,
// expired, notyet, wronghost, selfsigned, untrusted, nointermediate, notca, weakkey; see the script).
class TestPki {
public:
    // The program's one set, made on first use; null when it cannot be made, with the reason in `why`.
    static const TestPki* shared(std::string& why);

    // "<folder>/<name>.pem" (a server's chain, its own certificate first) and "<folder>/<name>.key".
    std::string chain(const std::string& name) const { return m_folder + "/" + name + ".pem"; }
    std::string key(const std::string& name) const { return m_folder + "/" + name + ".key"; }
    // The intermediate alone, for a server that is given its chain apart.
    std::string intermediate() const { return m_folder + "/intermediate.pem"; }
    // Makes the test's root the only authority this process trusts, through OpenSSL's own variables
    // (SSL_CERT_FILE, and SSL_CERT_DIR at a folder without certificates). Call it before any thread runs.
    void trust() const;

    ~TestPki();
    TestPki(const TestPki&) = delete;
    TestPki& operator=(const TestPki&) = delete;

private:
    TestPki() = default;

    std::string m_folder;
};

} // namespace vantrel::test
