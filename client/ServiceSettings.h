#pragma once
// What the client reads of the player's settings: the user agent of its requests, the country whose
// site it talks to and the base address that replaces every country's (a test server, a mirror). The
// application fills the client's copy whenever it loads the settings; until then the defaults hold.
//
// Thread use: any thread. The copy is replaced on the UI thread while workers may read it, so both go
// through its lock and a reader gets a copy of its own, read once per request.

#include <string>

// Named as the settings' fields they copy, with the settings' defaults (the application's tests hold
// the two together).
struct ServiceSettings {
    std::wstring UserAgent = L"Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)";
    std::wstring Country = L"jp";
    std::wstring ServiceBaseUrl;
};

ServiceSettings GetServiceSettings();
void SetServiceSettings(const ServiceSettings& settings);
