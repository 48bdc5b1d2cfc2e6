// Editing through the keys of the real program: subdivide, displace, save.
#include <gtest/gtest.h>

#include "e2e/E2eSupport.h"

namespace {

TEST(EditE2e, SubdivideDisplaceAndSave) {
    const std::string dir = e2e::TempDir();
    const std::string object = dir + "/tetra.3ds";
    e2e::WriteFile(object, e2e::TetrahedronFile());
    // Stop the rotation and zoom out so that every corner lies inside the
    // subdivision area of start-up.
    e2e::WriteFile(dir + "/script.txt",
                   "key F11\nkey F4\nwait 2\nkey T\nwait 1\nkey C\nkey D\nwait 1\nkey F8\nwait 1\n");
    auto r = e2e::Run(dir, {"--headless", "--screen", "1280x800", "--stats", "--events", dir + "/script.txt", object});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    // The start-up area covers the whole tetrahedron: 4 faces become 16 and
    // the 6 edges give 6 midpoints.
    EXPECT_NE(r.Out.find("vertices: 10 faces: 16"), std::string::npos) << r.Out;
    const std::string text = e2e::ReadFile(dir + "/object.asc");
    EXPECT_NE(text.find("Tri-mesh, Vertices:  10 Faces:  16 \r\n"), std::string::npos) << text.substr(0, 200);
    const std::string chunks = e2e::ReadFile(dir + "/object.3ds");
    EXPECT_EQ(chunks.size(), 41u + 12 * 10 + 8 * 16);
}

}  // namespace
