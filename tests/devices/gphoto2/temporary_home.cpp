// libgphoto2 writes its settings below $HOME: every test of this binary gets a private one.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

namespace {

class TemporaryHome : public testing::Environment {
public:
    void SetUp() override
    {
        m_home = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(m_home->isValid());
        setenv("HOME", m_home->path().toLocal8Bit().constData(), 1);
    }

private:
    std::unique_ptr<QTemporaryDir> m_home;
};

[[maybe_unused]] testing::Environment *const g_home = testing::AddGlobalTestEnvironment(new TemporaryHome);

} // namespace
