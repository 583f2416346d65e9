// Configuration values of the shell: addresses and texts that a packager may
// change without touching the windows.
#pragma once

namespace plovex::config {

inline constexpr char kProductName[] = "Kavelo Video Convert";
inline constexpr char kHomePage[] = "https://kavelo.example";
inline constexpr char kSupportEmail[] = "support@kavelo.example";
inline constexpr char kNotice[] = "Free software for turning video into discs.";
inline constexpr char kHelpFile[] = "Plovex.html";
inline constexpr char kSettingsFile[] = "config.ini";

}  // namespace plovex::config
