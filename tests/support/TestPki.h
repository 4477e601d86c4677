#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace vantrel::test {

// The certificates of the tests of https through a proxy, made once per test program with openssl in a
// fresh folder that goes when the program ends: a root, and a server certificate signed by it per case:
// "good" for localhost, 127.0.0.1 and ::1, "wronghost" for another name alone.
class TestPki {
public:
    // The program's one set, made on first use; null when it cannot be made, with the reason in `why`.
    static const TestPki* shared(std::string& why) {
        static const std::unique_ptr<TestPki> pki = make();
        if (!pki)
            why = "the test certificates could not be made with openssl";
        return pki.get();
    }

    // "<folder>/<name>.pem" (a server's certificate) and "<folder>/<name>.key".
    std::string chain(const std::string& name) const { return m_folder + "/" + name + ".pem"; }
    std::string key(const std::string& name) const { return m_folder + "/" + name + ".key"; }
    // Makes the test's root the only authority this process trusts, through OpenSSL's own variables
    // (SSL_CERT_FILE, and SSL_CERT_DIR at a folder without certificates). Call it before any thread runs.
    void trust() const {
        ::setenv("SSL_CERT_FILE", (m_folder + "/root.pem").c_str(), 1);
        ::setenv("SSL_CERT_DIR", (m_folder + "/no-certificates").c_str(), 1);
    }

    ~TestPki() {
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }
    TestPki(const TestPki&) = delete;
    TestPki& operator=(const TestPki&) = delete;

private:
    TestPki() = default;

    static std::unique_ptr<TestPki> make() {
        char pattern[] = "/tmp/vantrel-pki-XXXXXX";
        if (!::mkdtemp(pattern))
            return nullptr;
        std::unique_ptr<TestPki> pki(new TestPki);
        pki->m_folder = pattern;
        const std::string script =
            "cd '" + pki->m_folder +
            "' && mkdir no-certificates && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 "
            "-nodes "
            "-days 2 -subj /CN=vantrel-test-root -keyout root.key -out root.pem && "
            "for pair in good:DNS:localhost,IP:127.0.0.1,IP:::1 wronghost:DNS:other.invalid; do "
            "name=${pair%%:*}; printf 'subjectAltName=%s\\nbasicConstraints=CA:FALSE\\n' \"${pair#*:}\" > "
            "$name.ext "
            "&& openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=$name -keyout "
            "$name.key "
            "-out $name.csr && openssl x509 -req -in $name.csr -CA root.pem -CAkey root.key -CAcreateserial "
            "-days 2 -extfile $name.ext -out $name.pem || exit 1; done && chmod a+rx . && chmod a+r *.pem "
            "*.key";
        if (std::system(("(" + script + ") >/dev/null 2>&1").c_str()) != 0)
            return nullptr;
        return pki;
    }

    std::string m_folder;
};

} // namespace vantrel::test
