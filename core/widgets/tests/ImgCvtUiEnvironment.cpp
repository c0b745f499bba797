// Every test here runs with the converter's user interface installed, as the programs do.
#include "core/widgets/VTimgcvtUi.h"

#include <gtest/gtest.h>

namespace {
class ImgCvtUiEnvironment : public ::testing::Environment {
public:
    void SetUp() override { InstallImgCvtUiHooks(); }
};
const auto* const environment = ::testing::AddGlobalTestEnvironment(new ImgCvtUiEnvironment);
} // namespace
