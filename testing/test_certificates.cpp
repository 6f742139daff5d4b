/*
 * Builds the test certificate set once per program by running the openssl command in a temporary
 * folder. A Maker writes the config and extension files, runs each openssl step and keeps the text
 * of a failure. Because the steps are chained with &&, the first failure stops the rest. The
 * certificates and both keys are then read back into Qt objects. ok_ is set only if every one of
 * them parses, and problem_ says what went wrong.
 */
#include "testing/test_certificates.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

namespace wst {

namespace {

// Works in one folder: writes files into it, runs openssl with it as the working directory and
// reads outputs back; problem holds the last failure's text.
class Maker {
public:
    explicit Maker(const QString &folder) : folder_(folder) {}

    QString path(const QString &name) const { return folder_ + QLatin1Char('/') + name; }

    bool write(const QString &name, const QByteArray &text)
    {
        QFile file(path(name));
        // A short write counts as a failure too.
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
            problem = QStringLiteral("cannot write ") + path(name);
            return false;
        }
        return true;
    }

    // Runs openssl with the arguments in the folder; bounded in time.
    bool openssl(const QStringList &arguments)
    {
        QProcess process;
        process.setWorkingDirectory(folder_);
        // Merging the channels puts openssl's error messages into the single readAll used for
        // problem.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral("openssl"), arguments);
        // A step fails on a timeout after 30 s, a crash or a nonzero exit; errorString adds Qt's
        // own reason, such as openssl not starting.
        if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit
            || process.exitCode() != 0) {
            problem = QStringLiteral("openssl ") + arguments.join(QLatin1Char(' ')) + QStringLiteral(": ")
                      + QString::fromLocal8Bit(process.readAll()) + process.errorString();
            return false;
        }
        return true;
    }

    QByteArray read(const QString &name) const
    {
        QFile file(path(name));
        // An unreadable file gives an empty array, which later parses to a null certificate or key
        // and leaves ok_ false.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString problem;

private:
    QString folder_;
};

// The CA's own settings for `openssl ca`, which alone can give a certificate dates in the past.
const char CaConfig[] = R"([ca]
default_ca = test_ca
[test_ca]
dir = .
database = index.txt
new_certs_dir = issued
serial = serial.txt
default_md = sha256
policy = anything
copy_extensions = none
unique_subject = no
[anything]
commonName = supplied
[req]
distinguished_name = dn
prompt = no
[dn]
CN = unused
)";

} // namespace

const TestCertificates &TestCertificates::shared()
{
    // A function-local static is built once, on the first call, even when threads race.
    static const TestCertificates set;
    return set;
}

TestCertificates::TestCertificates()
{
    // Static, so the folder and its files last for the rest of the program, which the paths that
    // weakKey, sha1Signed and goodFiles hand out need.
    static QTemporaryDir dir;
    if (!dir.isValid()) {
        problem_ = QStringLiteral("no temporary folder");
        return;
    }
    folder_ = dir.path();
    Maker m(dir.path());
    // Shared by each request that makes a new key: a P-256 EC key written without a passphrase.
    const QStringList ec = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    // Extension text for a server certificate that is not a CA, with the given subjectAltName
    // entries.
    auto ext = [](const QString &names) {
        return QByteArray("basicConstraints=critical,CA:FALSE\nkeyUsage=digitalSignature\n"
                          "extendedKeyUsage=serverAuth\nsubjectAltName=")
               + names.toLatin1() + "\n";
    };
    // Order matters: ca.key and ca.pem must exist before any -CA step, and server.key and
    // server.csr before the certificates made from them. index.txt, serial.txt and issued are what
    // `openssl ca` needs for the expired certificate. Serials 1 to 7 are all distinct.
    const bool made =
        m.write(QStringLiteral("ca.cnf"), CaConfig) && QDir(dir.path()).mkpath(QStringLiteral("issued"))
        && m.write(QStringLiteral("index.txt"), "") && m.write(QStringLiteral("serial.txt"), "1000\n")
        && m.write(QStringLiteral("site.ext"), ext(QStringLiteral("DNS:site.test,DNS:*.site.test")))
        && m.write(QStringLiteral("other.ext"), ext(QStringLiteral("DNS:other.test")))
        && m.write(QStringLiteral("address.ext"), ext(QStringLiteral("IP:127.0.0.1")))
        && m.write(QStringLiteral("nosan.ext"), "basicConstraints=critical,CA:FALSE\nkeyUsage=digitalSignature\n"
                                                "extendedKeyUsage=serverAuth\n")
        // The CA.
        && m.openssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec
                     + QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "3650", "-subj",
                                   "/CN=Suite Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
                                   "-addext", "keyUsage=critical,keyCertSign,cRLSign"})
        // The servers' key and its request.
        && m.openssl(QStringList{QStringLiteral("req")} + ec
                     + QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=site.test"})
        && m.openssl({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                      "-set_serial", "1", "-days", "3650", "-extfile", "site.ext", "-out", "good.pem"})
        // Names are checked in the common name too, so the other host's has its own request.
        && m.openssl({"req", "-new", "-key", "server.key", "-out", "other.csr", "-subj", "/CN=other.test"})
        && m.openssl({"x509", "-req", "-in", "other.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                      "-set_serial", "2", "-days", "3650", "-extfile", "other.ext", "-out", "other.pem"})
        && m.openssl({"x509", "-req", "-in", "server.csr", "-signkey", "server.key", "-days", "3650",
                      "-extfile", "site.ext", "-out", "self.pem"})
        && m.openssl({"ca", "-batch", "-config", "ca.cnf", "-cert", "ca.pem", "-keyfile", "ca.key",
                      "-startdate", "20200101000000Z", "-enddate", "20201231000000Z", "-extfile",
                      "site.ext", "-in", "server.csr", "-notext", "-out", "expired.pem"})
        && m.openssl({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                      "-set_serial", "3", "-days", "3650", "-extfile", "nosan.ext", "-out", "cn-only.pem"})
        && m.openssl({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                      "-set_serial", "4", "-days", "3650", "-extfile", "address.ext", "-out", "address.pem"})
        && m.openssl({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-sha1",
                      "-set_serial", "5", "-days", "3650", "-extfile", "site.ext", "-out", "sha1.pem"})
        // Another CA, which nobody trusts, and a certificate of its own.
        && m.openssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec
                     + QStringList{"-keyout", "other-ca.key", "-out", "other-ca.pem", "-days", "3650", "-subj",
                                   "/CN=Unknown Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
                                   "-addext", "keyUsage=critical,keyCertSign,cRLSign"})
        && m.openssl({"x509", "-req", "-in", "server.csr", "-CA", "other-ca.pem", "-CAkey", "other-ca.key",
                      "-set_serial", "6", "-days", "3650", "-extfile", "site.ext", "-out", "unknown.pem"})
        // An RSA key of 1024 bits, which only OpenSSL's lowest security level lets a server use.
        && m.openssl({"req", "-newkey", "rsa:1024", "-nodes", "-keyout", "rsa1024.key", "-out", "rsa1024.csr",
                      "-subj", "/CN=site.test"})
        && m.openssl({"x509", "-req", "-in", "rsa1024.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                      "-set_serial", "7", "-days", "3650", "-extfile", "site.ext", "-out", "weak-key.pem"});
    if (!made) {
        problem_ = m.problem;
        return;
    }
    // Takes the first certificate in the file, or a null one if none parses.
    auto cert = [&](const char *name) {
        const QList<QSslCertificate> list = QSslCertificate::fromData(m.read(QString::fromLatin1(name)));
        return list.isEmpty() ? QSslCertificate() : list.first();
    };
    authority_ = cert("ca.pem");
    good_ = cert("good.pem");
    otherHost_ = cert("other.pem");
    selfSigned_ = cert("self.pem");
    expired_ = cert("expired.pem");
    commonNameOnly_ = cert("cn-only.pem");
    address_ = cert("address.pem");
    otherAuthority_ = cert("other-ca.pem");
    unknownIssuer_ = cert("unknown.pem");
    weakKey_ = cert("weak-key.pem");
    sha1Signed_ = cert("sha1.pem");
    // The type given must match the key made, EC for server.key and RSA for rsa1024.key, or the
    // key reads as null.
    key_ = QSslKey(m.read(QStringLiteral("server.key")), QSsl::Ec);
    rsa1024Key_ = QSslKey(m.read(QStringLiteral("rsa1024.key")), QSsl::Rsa);
    ok_ = !key_.isNull() && !rsa1024Key_.isNull();
    // ok_ stays true only if all eleven certificates are non-null.
    for (const QSslCertificate *c : {&authority_, &good_, &otherHost_, &selfSigned_, &expired_, &commonNameOnly_,
                                     &address_, &otherAuthority_, &unknownIssuer_, &weakKey_, &sha1Signed_})
        ok_ = ok_ && !c->isNull();
    if (!ok_)
        problem_ = QStringLiteral("a made certificate or key does not read back");
}

} // namespace wst
