#pragma once
// Implemented in cli/commands/doctor_manifest_command.cpp.
#include <optional>
#include <string>

#include "cli/commands/doctor_command.h"
#include "cli/output/output.h"
#include "discovery/doctor_manifest.h"

// doctor of a manifest file (by its name or content) or of a program with a manifest: the
// registration-free classes proved. None when the target is neither, for doctor's other paths.
std::optional<int> RunDoctorRegistrationFree(const DoctorCommandOptions& options, Output& out, Output& err);

// The diagnosis as doctor's text or JSON.
void WriteManifestDiagnosis(const ManifestDiagnosis& diagnosis, bool json, Output& out);
