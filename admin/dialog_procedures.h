// ADMIN's dialog procedures, and the dialogs that the core's open and save steps ask for.
#pragma once

#include "core/profile_workflow.h"
#include "platform/pm/os2.h"

pm::MRESULT OpenFileDlgProc(pm::HWND dialog, pm::ULONG message, pm::MPARAM mp1, pm::MPARAM mp2);
pm::MRESULT ProfileTypeDlgProc(pm::HWND dialog, pm::ULONG message, pm::MPARAM mp1, pm::MPARAM mp2);
pm::MRESULT ProfileDlgProc(pm::HWND dialog, pm::ULONG message, pm::MPARAM mp1, pm::MPARAM mp2);
pm::MRESULT PasswordDlgProc(pm::HWND dialog, pm::ULONG message, pm::MPARAM mp1, pm::MPARAM mp2);
pm::MRESULT NewPasswordDlgProc(pm::HWND dialog, pm::ULONG message, pm::MPARAM mp1, pm::MPARAM mp2);
pm::MRESULT DeterminePasswordDlgProc(pm::HWND dialog, pm::ULONG message, pm::MPARAM mp1, pm::MPARAM mp2);
pm::MRESULT ProductInfoDlgProc(pm::HWND dialog, pm::ULONG message, pm::MPARAM mp1, pm::MPARAM mp2);

// The kind question and the password dialogs, run for the core's steps; each is owned by
// the dialog that asks (WorkflowOwner).
TWorkflowDialogs& WorkflowDialogs();
extern pm::HWND WorkflowOwner;
