/*
 * Points the program's application folder at a temporary folder for the object's lifetime. It
 * fills that folder with files copied from the build folder named by PARAM_APP_DIR, or written
 * from bytes.
 */
#include "TestAppDir.h"

#include "base/AppDir.h"

#include <QFile>

using namespace paramconfig;

QString BuiltAppDir()
{
    return qEnvironmentVariable("PARAM_APP_DIR");
}

TestAppDir::TestAppDir()
{
    SetAppDirectory(m_dir.path());
}

TestAppDir::~TestAppDir()
{
    SetAppDirectory(QString());
}

bool TestAppDir::copyFromBuild(const QString& name) const
{
    const QString target = m_dir.filePath(name);
    // Removes an earlier copy first, since QFile::copy does not overwrite an existing file.
    QFile::remove(target);
    if (!QFile::copy(BuiltAppDir() + QLatin1Char('/') + name, target))
        return false;
    // Makes the copy writable by its owner, whatever mode the built file had.
    return QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
}

bool TestAppDir::writeFile(const QString& name, const QByteArray& bytes) const
{
    QFile f(m_dir.filePath(name));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}
