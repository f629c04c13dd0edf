#pragma once
// Implemented in registration/side_by_side_manifest.cpp (what the manifest holds, from the
// servers' registrations or their type libraries) and registration/manifest_xml.cpp (its text).
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "registration/captured_registration.h"

// A private assembly's manifest for in-process servers of one folder: what a host's activation
// context needs to create their classes with no registration.
struct ManifestClass {
  std::wstring clsid;  // braced
  std::wstring threadingModel;  // empty: none written (the main apartment)
  std::wstring progId, versionIndependentProgId;
  std::wstring tlbid;
  std::wstring description;
  std::vector<std::pair<std::string, std::string>> miscStatus;  // attribute ("miscStatusContent") and its words
};

struct ManifestTypeLibrary {
  std::wstring tlbid;    // braced
  std::wstring version;  // "1.0"
  std::wstring helpDir;  // relative to the manifest's folder; "" for none
  std::string flags;     // "control,hidden", "" for none
  std::wstring resourceId;  // the TYPELIB resource of a registered path ending in "\N"; "" for none
};

struct ManifestInterface {
  std::wstring iid, name, tlbid, proxyStubClsid32;
};

struct ManifestFile {
  std::wstring name;  // without a folder
  std::vector<ManifestClass> classes;
  std::vector<ManifestTypeLibrary> typeLibraries;
  std::vector<ManifestInterface> proxyStubs;  // interfaces whose proxy/stub class the file serves
};

struct SideBySideManifest {
  std::wstring name, version;
  std::string processorArchitecture;  // "x86", "amd64", "arm64"
  std::vector<ManifestFile> files;
  std::vector<ManifestInterface> externalProxyStubs;  // through the universal marshaler or PSDispatch
};

// What a type library of a server declares, for a server that doesn't register itself.
struct LibraryFacts {
  std::wstring libid, version;  // braced; "1.0"
  WORD flags = 0;               // LIBFLAGS
  struct Coclass {
    std::wstring clsid, name, description;
  };
  std::vector<Coclass> coclasses;
  struct Interface {
    std::wstring iid, name;
    bool dispatchOnly = false;  // a dispinterface: PSDispatch; else the universal marshaler
  };
  std::vector<Interface> automationInterfaces;  // dispinterfaces, dual and oleautomation interfaces
};

// A server as the manifest takes it: its path and either what its registration adds up to or,
// when it registers nothing usable, its libraries.
struct ManifestServer {
  std::wstring path;  // full path
  std::optional<RegistrationSummary> registration;
  std::vector<LibraryFacts> libraries;  // used when registration is none
};

struct ManifestBuild {
  SideBySideManifest manifest;
  std::vector<std::string> warnings;  // one line each
  std::vector<std::string> errors;    // ProgIDs and classes claimed twice: no manifest
};

// The manifest of the servers (all of one folder), named name, version version (four numbers),
// for the architecture.
ManifestBuild BuildManifest(const std::vector<ManifestServer>& servers, const std::wstring& name,
                            const std::wstring& version, const std::string& processorArchitecture);

// "control,hidden" for LIBFLAGS; restricted, control, hidden, hasdiskimage.
std::string LibraryFlagsText(unsigned flags);

// The manifest as UTF-8 text with CR LF line ends.
std::string ManifestXml(const SideBySideManifest& manifest);

// The <dependency> an application's manifest needs for the assembly.
std::string DependencyXml(const SideBySideManifest& manifest);

// The manifest's processorArchitecture for a PE machine ("x86", "amd64", "arm64"); empty for others.
std::string ProcessorArchitectureOf(WORD machine);

// The four-number version of a file's version resource; empty without one.
std::wstring FileVersionOf(const std::wstring& path);

// What the file's type library (resource 1, or the file itself) declares; none when it has none.
// Reads the library in this process as data.
std::optional<LibraryFacts> ReadLibraryFacts(const std::wstring& path);

// The universal marshaler's and PSDispatch's classes.
constexpr wchar_t kUniversalMarshaler[] = L"{00020424-0000-0000-C000-000000000046}";
constexpr wchar_t kPsDispatch[] = L"{00020420-0000-0000-C000-000000000046}";
