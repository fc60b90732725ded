#pragma once
// Opens written .docx files in LibreOffice, where it is installed, and gives their text: the
// check that what the program writes for people opens in an office suite.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <optional>

namespace kvtest {

inline bool officeInstalled() { return !QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty(); }

inline const QString kNotConverted = QStringLiteral("<not converted>");

// The plain text LibreOffice makes of each document, in the same order; nullopt when it is not
// installed. A document it could not open gives kNotConverted.
inline std::optional<QStringList> officeText(const QStringList& documents) {
  const QString program = QStandardPaths::findExecutable(QStringLiteral("soffice"));
  if (program.isEmpty()) return std::nullopt;
  QTemporaryDir out;
  QTemporaryDir profile;
  QStringList args = {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
                      QStringLiteral("--headless"), QStringLiteral("--norestore"),
                      QStringLiteral("--convert-to"), QStringLiteral("txt:Text (encoded):UTF8"),
                      QStringLiteral("--outdir"), out.path()};
  args << documents;
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, args);
  p.waitForFinished(180000);
  QStringList texts;
  for (const QString& d : documents) {
    QFile f(QDir(out.path()).filePath(QFileInfo(d).completeBaseName() + QStringLiteral(".txt")));
    texts << (f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : kNotConverted);
  }
  return texts;
}

}  // namespace kvtest
