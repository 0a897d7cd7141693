partyrun_round_kind(
  SOURCES FinishLineRules.cpp
  REGISTER RegisterFinishLineRounds)
