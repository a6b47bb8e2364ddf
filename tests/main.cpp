#include "support/TestMain.h"

int main (int argc, char** argv)
{
    return testing_support::runTestsInThrowawayHome (argc, argv, "lumbra-test-home");
}
