#!/usr/bin/env python3
"""Makes the certificates of the TLS tests in one folder: a root that the test trusts (root.pem), an
intermediate under it (intermediate.pem), and one server certificate per case, each as <case>.pem (the chain the server sends,
its own certificate first) and <case>.key.

Cases: good, expired, notyet, wronghost, selfsigned, untrusted (a chain under a root nobody trusts),
nointermediate (the good certificate sent alone), notca (signed by a certificate that is no authority),
weakkey (a 1024-bit RSA key)."""

import datetime
import ipaddress
import pathlib
import sys

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec, rsa
from cryptography.x509.oid import NameOID

NOW = datetime.datetime.now(datetime.timezone.utc)
DAY = datetime.timedelta(days=1)
LOOPBACK_NAMES = [
    x509.DNSName("localhost"),
    x509.IPAddress(ipaddress.ip_address("127.0.0.1")),
    x509.IPAddress(ipaddress.ip_address("::1")),
]


def name(common):
    return x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, common)])


def ec_key():
    return ec.generate_private_key(ec.SECP256R1())


def certificate(subject, key, issuer, issuer_key, *, authority, names=None, start=NOW - DAY, end=NOW + 30 * DAY,
                path_length=None):
    builder = (
        x509.CertificateBuilder()
        .subject_name(name(subject))
        .issuer_name(name(issuer))
        .public_key(key.public_key())
        .serial_number(x509.random_serial_number())
        .not_valid_before(start)
        .not_valid_after(end)
        .add_extension(x509.BasicConstraints(ca=authority, path_length=path_length if authority else None),
                       critical=True)
        .add_extension(x509.SubjectKeyIdentifier.from_public_key(key.public_key()), critical=False)
        .add_extension(x509.AuthorityKeyIdentifier.from_issuer_public_key(issuer_key.public_key()),
                       critical=False)
    )
    if authority:
        builder = builder.add_extension(
            x509.KeyUsage(digital_signature=True, key_cert_sign=True, crl_sign=True, content_commitment=False,
                          key_encipherment=False, data_encipherment=False, key_agreement=False,
                          encipher_only=False, decipher_only=False), critical=True)
    else:
        builder = builder.add_extension(
            x509.ExtendedKeyUsage([x509.oid.ExtendedKeyUsageOID.SERVER_AUTH]), critical=False)
    if names:
        builder = builder.add_extension(x509.SubjectAlternativeName(names), critical=False)
    return builder.sign(issuer_key, hashes.SHA256())


def pem(cert):
    return cert.public_bytes(serialization.Encoding.PEM)


def write_key(path, key):
    path.write_bytes(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                       serialization.NoEncryption()))


def main(folder):
    out = pathlib.Path(folder)
    out.mkdir(parents=True, exist_ok=True)
    root_key = ec_key()
    root = certificate("Vantrel Test Root", root_key, "Vantrel Test Root", root_key, authority=True)
    (out / "root.pem").write_bytes(pem(root))
    middle_key = ec_key()
    middle = certificate("Vantrel Test Intermediate", middle_key, "Vantrel Test Root", root_key, authority=True,
                         path_length=0)
    (out / "intermediate.pem").write_bytes(pem(middle))
    stranger_key = ec_key()
    stranger = certificate("Untrusted Root", stranger_key, "Untrusted Root", stranger_key, authority=True)
    stranger_middle_key = ec_key()
    stranger_middle = certificate("Untrusted Intermediate", stranger_middle_key, "Untrusted Root", stranger_key,
                                  authority=True, path_length=0)
    not_ca_key = ec_key()
    not_ca = certificate("Not An Authority", not_ca_key, "Vantrel Test Root", root_key, authority=False)

    def leaf(case, *, key=None, names=LOOPBACK_NAMES, issuer=("Vantrel Test Intermediate", middle_key),
             chain=(middle,), self_signed=False, **dates):
        key = key or ec_key()
        if self_signed:
            cert = certificate("localhost", key, "localhost", key, authority=False, names=names, **dates)
        else:
            cert = certificate("localhost", key, issuer[0], issuer[1], authority=False, names=names, **dates)
        (out / f"{case}.pem").write_bytes(pem(cert) + b"".join(pem(c) for c in chain))
        write_key(out / f"{case}.key", key)
        return cert, key

    good, good_key = leaf("good")
    (out / "nointermediate.pem").write_bytes(pem(good))
    write_key(out / "nointermediate.key", good_key)
    leaf("expired", start=NOW - 60 * DAY, end=NOW - DAY)
    leaf("notyet", start=NOW + DAY, end=NOW + 60 * DAY)
    leaf("wronghost", names=[x509.DNSName("elsewhere.test")])
    leaf("selfsigned", self_signed=True, chain=())
    leaf("untrusted", issuer=("Untrusted Intermediate", stranger_middle_key), chain=(stranger_middle, stranger))
    leaf("notca", issuer=("Not An Authority", not_ca_key), chain=(not_ca,))
    leaf("weakkey", key=rsa.generate_private_key(public_exponent=65537, key_size=1024))


if __name__ == "__main__":
    main(sys.argv[1])
