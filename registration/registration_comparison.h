#pragma once
// Implemented in registration/registration_comparison.cpp.
#include <string>
#include <vector>

#include "discovery/registry_view.h"
#include "registration/captured_registration.h"

// What the registry of the view lacks or holds otherwise of a server's own registration: one
// line for each key it lacks (the shallowest of a missing branch) and each value that is
// missing or different there, in the capture's order; the class registration alone.
std::vector<std::string> RegistrationDifferences(const CapturedRegistration& registration, RegistryView view);
