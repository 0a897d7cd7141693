#pragma once

namespace game {

// Local store keys of the signed-in account. The first three hold text written through the
// encrypted store (PlayerData); Account_Id is an integer.
struct AccountKeys {
  static constexpr const char* kAccountCookie = "Account_Cookie";    // the "remember" cookie pair
  static constexpr const char* kAccountSession = "Account_Session";  // the "ci_session" pair
  static constexpr const char* kAccSession = "Acc_Session";          // user name, comma, password
  static constexpr const char* kAccountUsername = "Account_Username";
  static constexpr const char* kAccountId = "Account_Id";
  static constexpr const char* kLoginType = "Login_Type";

  static constexpr const char* kLoginManual = "manual";
  static constexpr const char* kLoginGoogle = "googlesso";
};

}  // namespace game
