#pragma once
#include <QString>
#include <QTemporaryDir>

// Points HOME, XDG_CONFIG_HOME and XDG_CONFIG_DIRS at a fresh temporary folder so a test never
// reads or writes the real user's settings or pictures. Restores nothing: each test program
// runs in its own process.
class TestEnv {
public:
    TestEnv();
    QString home() const { return dir_.path() + "/home"; }
    QString userConfigDir() const { return dir_.path() + "/config"; }
    QString machineConfigDir() const { return dir_.path() + "/xdg"; }
    // Full paths of the per-user and machine-wide settings files.
    QString userSettingsFile() const { return userConfigDir() + "/Holvenor/Tessarine.reg"; }
    QString machineSettingsFile() const { return machineConfigDir() + "/Holvenor/Tessarine.reg"; }
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
};

// Folder of the generated test videos (built by the fixtures target).
QString fixturePath(const QString &name);
