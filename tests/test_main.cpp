// Shared entry point of every test program. Programs of display-free libraries run under a plain
// QCoreApplication, so any code in them that needs a display fails there; the others get a
// QApplication (offscreen unless told otherwise) to drive windows and widgets without a display.
#ifdef TWK_TEST_NO_DISPLAY
#include <QCoreApplication>
#else
#include <QApplication>
#endif
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
#ifdef TWK_TEST_NO_DISPLAY
    QCoreApplication app(argc, argv);
#else
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
