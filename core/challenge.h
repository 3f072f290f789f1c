// The challenge password that answers a workstation: the password code of an input text,
// shown only to someone who passes the administrator's password check. The three
// administrators' determine-password dialogs confirm in their own order and words;
// nothing here shows anything.
#pragma once

#include <ctime>
#include <string>

#include "core/password.h"

// The challenge password of the input. kCodeOk, or kCodeNoTable with "00000000".
int MakeChallenge(std::string input, std::string& challenge);

// The input the determine dialog opens with: the date as YYYY/MM/DD.
std::string ChallengeInputFor(const std::tm& date);
std::string TodaysChallengeInput();

// The determine flow before its dialog opens: GUARDD reads password.dat first and opens no
// dialog when it cannot (the message says why).
PasswordStepStart BeginDeterminePassword(TPasswordStore& store);

// OK in the determine dialog with the typed input and password. Accepted carries the
// challenge for the challenge field; the dialog stays open for further inputs.
PasswordReply ConfirmChallenge(TPasswordStore& store, std::string input, std::string password);

// After NewPasswordFirst: the front end has shown the message and run the new-password flow
// (BeginNewPassword, then the new-password dialog); newPasswordSaved tells whether it saved
// a password. The input is the dialog's input text.
PasswordReply ResumeChallenge(TPasswordStore& store, std::string input, bool newPasswordSaved);
