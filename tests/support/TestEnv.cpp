/*
 * Creates the folders, then points the environment at them, so construct a TestEnv before code
 * that looks up those paths.
 */
#include "TestEnv.h"

#include <QDir>
#include <cstdlib>

TestEnv::TestEnv()
{
    QDir().mkpath(home());
    QDir().mkpath(userConfigDir());
    QDir().mkpath(machineConfigDir());
    qputenv("HOME", home().toUtf8());
    qputenv("XDG_CONFIG_HOME", userConfigDir().toUtf8());
    qputenv("XDG_CONFIG_DIRS", machineConfigDir().toUtf8());
}

QString fixturePath(const QString &name)
{
    return QStringLiteral(TESSARINE_FIXTURE_DIR "/") + name;
}
