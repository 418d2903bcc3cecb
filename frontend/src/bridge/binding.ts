// One function per Reader method. Each passes its arguments unchanged to the
// runtime under the method's full name; the meaning of every call is the back
// end's.

import { call } from './runtime';
import type { ReaderDocument } from '../state';

export interface RecentDocument {
  path: string;
  name: string;
  openedAt: string;
  missing: boolean;
}

export interface RecoveryDraft {
  id: string;
  name: string;
  originalPath: string;
  markdown: string;
  updatedAt: string;
  error: string;
}

export interface UpdateStatus {
  version: string;
  configured: boolean;
  enabled: boolean;
  automaticChecks: boolean;
  lastCheck: string;
}

export const backgroundMode = () => call<boolean>('Reader.BackgroundMode');
export const checkForUpdates = () => call<void>('Reader.CheckForUpdates');
export const chooseResourceRoot = () => call<ReaderDocument | null>('Reader.ChooseResourceRoot');
export const clearRecent = () => call<void>('Reader.ClearRecent');
export const current = () => call<ReaderDocument | null>('Reader.Current');
export const deleteRecovery = (id: string) => call<void>('Reader.DeleteRecovery', id);
export const exportPDF = (name: string, landscape: boolean) => call<string>('Reader.ExportPDF', name, landscape);
export const open = () => call<ReaderDocument | null>('Reader.Open');
export const openExternal = (url: string) => call<void>('Reader.OpenExternal', url);
export const openRecent = (path: string) => call<ReaderDocument | null>('Reader.OpenRecent', path);
export const openRelative = (href: string) => call<ReaderDocument | null>('Reader.OpenRelative', href);
export const printDocument = () => call<void>('Reader.PrintDocument');
export const recent = () => call<RecentDocument[]>('Reader.Recent');
export const recoveryDrafts = () => call<RecoveryDraft[]>('Reader.RecoveryDrafts');
export const recoveryKey = () => call<string>('Reader.RecoveryKey');
export const reload = () => call<ReaderDocument | null>('Reader.Reload');
export const removeRecent = (path: string) => call<void>('Reader.RemoveRecent', path);
export const reset = () => call<boolean>('Reader.Reset');
export const resetResourceRoot = () => call<ReaderDocument | null>('Reader.ResetResourceRoot');
export const restoreRecovery = (id: string) => call<RecoveryDraft | null>('Reader.RestoreRecovery', id);
export const revealFile = () => call<void>('Reader.RevealFile');
export const save = (markdown: string, revision: number, saveAs: boolean) =>
  call<ReaderDocument | null>('Reader.Save', markdown, revision, saveAs);
export const setAutomaticUpdatesCheck = (enabled: boolean) => call<void>('Reader.SetAutomaticUpdatesCheck', enabled);
export const setBackgroundMode = (enabled: boolean) => call<void>('Reader.SetBackgroundMode', enabled);
export const setDirty = (dirty: boolean) => call<void>('Reader.SetDirty', dirty);
export const showWindow = () => call<void>('Reader.ShowWindow');
export const syncRecovery = (key: string, name: string, markdown: string, dirty: boolean) =>
  call<void>('Reader.SyncRecovery', key, name, markdown, dirty);
export const updateStatus = () => call<UpdateStatus>('Reader.UpdateStatus');
