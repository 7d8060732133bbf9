// The main() of every test binary: a real QApplication (offscreen unless a display is asked for)
// and a private runtime folder, then GoogleTest. libgphoto2 detects no camera of this machine: a phone
// plugged in or a card mounted here is not among any test's devices (a test that wants a detected camera
// names its port in TARVANE_GPHOTO2_PORTS).
#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char **argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("TARVANE_GPHOTO2_PORTS", "none", 0);
    QTemporaryDir runtimeDir;
    setenv("XDG_RUNTIME_DIR", runtimeDir.path().toLocal8Bit().constData(), 1);

    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
