/*
 * Runs a table of renderer strings through qm::is_software_renderer and checks each against its
 * expected answer, printing the string when one fails.
 */
#include <gtest/gtest.h>

#include "platform/gl/renderer.hpp"

namespace {

TEST(software_gl, cpu_rasterisers_are_told_from_gpus_by_name) {
    // "LLVM" alone proves nothing: the radeonsi row carries it and is a GPU. Masked and empty
    // names count as not software.
    const std::pair<const char*, bool> cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Mesa OffScreen swrast", true},
        {"WebKit WebGL (ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero)), SwiftShader driver))", true},
        {"WebKit WebGL (ANGLE (Unknown, Microsoft Basic Render Driver Direct3D11 vs_5_0 ps_5_0))", true},
        {"WebKit WebGL", false},  // masked: nothing to tell by
        {"WebKit WebGL (ANGLE (NVIDIA, NVIDIA GeForce RTX 3060 Direct3D11 vs_5_0 ps_5_0, D3D11))", false},
        {"Mali-G52", false},
        {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", false},
        {"", false},
    };
    for (auto [name, software] : cases) EXPECT_EQ(qm::is_software_renderer(name), software) << name;
}

}  // namespace
