#include "host/ClapHost.h"
#include "support/TestMain.h"

int main (int argc, char** argv)
{
    const auto result = testing_support::runTestsInThrowawayHome (argc, argv, "lumbra-test-home");

    // The CLAP entry some tests start is ended as a host ends it, before the program's statics go.
    clap_test::Library::release();
    return result;
}
