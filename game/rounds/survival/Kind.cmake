partyrun_round_kind(
  SOURCES SurvivalRules.cpp
  REGISTER RegisterSurvivalRounds)
