#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Modeller_Session.h"

TEST(ModellerSession, StartsAndStopsComponentsInOrder)
{
    const std::size_t before = Modeller::sessionLog().size();
    EXPECT_FALSE(Modeller::sessionActive());
    Modeller::stopSession(); // nothing open: nothing recorded
    EXPECT_EQ(Modeller::sessionLog().size(), before);

    Modeller::startSession();
    EXPECT_TRUE(Modeller::sessionActive());
    Modeller::startSession(); // already open: nothing recorded
    Modeller::stopSession();
    EXPECT_FALSE(Modeller::sessionActive());

    const std::vector<std::string> expected = {
        "start base", "start modeller", "start kernel", "start spline", "start constructors",
        "start offsetting", "start intersectors", "start booleans", "start covering", "start rbi",
        "start faceter", "start sweeping", "start warp", "start graphics bridge",
        "stop graphics bridge", "stop warp", "stop sweeping", "stop rbi", "stop faceter",
        "stop covering", "stop booleans", "stop intersectors", "stop offsetting", "stop constructors",
        "stop spline", "stop kernel", "stop modeller", "stop base",
    };
    const std::vector<std::string> log(Modeller::sessionLog().begin() + static_cast<long>(before),
                                       Modeller::sessionLog().end());
    EXPECT_EQ(log, expected);
}
