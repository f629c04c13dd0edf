#pragma once
// Implemented in discovery/pe_manifest.cpp.
#include <optional>
#include <string>
#include <vector>

#include "discovery/pe_image.h"

// The resource a DLL's activation context is made from: RT_MANIFEST, ID 2 (in its first
// language). None when the image has no such resource.
std::optional<std::string> ManifestResource(const PeImage& image, unsigned id = 2);

// The bytes of the resource of a numeric type and ID (in its first language), at most 1 MB.
std::optional<std::string> ResourceBytes(const PeImage& image, unsigned type, unsigned id);

// The assemblies a manifest depends on, each "name version processorArchitecture" as far as the
// manifest gives them, in its order.
std::vector<std::string> DependentAssemblies(const std::string& manifest);
