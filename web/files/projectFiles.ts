// The toolbar's file operations: Save, Save As, Open (dialog or file input), New and the showcases.
// Each catches its own failures and reports through the toast; a cancelled dialog or picker reports nothing.
import type { ChangeEvent } from 'react';
import { getAuthStore } from '../account/getAuthStore';
import { documentStore } from '../document/store';
import { viewStore } from '../canvas/viewStore';
import { showToast } from '../theme/toast';
import { takeSharedState } from '../collab/keptState';
import { fileBridge } from './bridge';
import { downloadJson, downloadName } from './download';

import type { ShowcaseKey } from '../document/showcases';

export type { ShowcaseKey };

/** The hidden file input of the web build's Open; the toolbar mounts it. */
export const fileInputRef: { current: HTMLInputElement | null } = { current: null };

async function saveToDesktop(askPath: boolean): Promise<void> {
  const bridge = fileBridge()!;
  // Taken before the dialog opens: the file holds the project as it was when the command was given.
  const { getSerializableState, projectPath, cloudProjectId, projectGeneration } = documentStore.getState();
  const project = getSerializableState();
  // The live shared state of the same moment, kept once the file holds the project.
  const keep = takeSharedState(cloudProjectId);
  // Another project opened meanwhile (the start-up restore, an Open): this save no longer concerns the
  // open project, which must not be marked saved nor pointed at the file chosen for the other one.
  const superseded = () => documentStore.getState().projectGeneration !== projectGeneration;
  let target: string | null = askPath ? null : projectPath;
  try {
    if (askPath || (!target && !cloudProjectId)) {
      target = await bridge.saveDialog!();
      if (!target || superseded()) return;
    }
    // No path but a cloud project: the cloud copy is the project's home, nothing is written.
    if (!target) return;
    await bridge.saveProject!(target, project);
    void keep?.();
    if (superseded()) return;
    documentStore.getState().setProjectPath(target);
    documentStore.getState()._saveLastProject();
    showToast('Saved', 'success');
  } catch {
    showToast('Save failed');
  }
}

interface CloudSave {
  saveToCloud?: () => Promise<{ success: boolean }>;
}

async function signedIn(): Promise<boolean> {
  try {
    return (await getAuthStore()).getState().isAuthenticated;
  } catch {
    return false;
  }
}

async function saveToWeb(): Promise<void> {
  if (await signedIn()) {
    const saveToCloud = (documentStore.getState() as CloudSave).saveToCloud;
    const answer = saveToCloud ? await saveToCloud() : { success: false };
    if (answer.success) showToast('Saved to cloud', 'success');
    else showToast('Save failed');
    return;
  }
  try {
    const project = documentStore.getState().getSerializableState();
    await downloadJson(JSON.stringify(project, null, 2), downloadName(project.projectName, '.json'));
    showToast('Saved', 'success');
  } catch (e) {
    if ((e as { name?: unknown } | null)?.name === 'AbortError') return;
    showToast('Save failed');
  }
}

export async function saveProjectFile(): Promise<void> {
  if (fileBridge()) await saveToDesktop(false);
  else await saveToWeb();
}

export async function saveProjectAs(): Promise<void> {
  if (fileBridge()) await saveToDesktop(true);
  else await saveToWeb();
}

export async function openProjectFile(): Promise<void> {
  const bridge = fileBridge();
  if (!bridge) {
    fileInputRef.current?.click();
    return;
  }
  try {
    const chosen = await bridge.openDialog!();
    if (!chosen) return;
    const { data, path } = await bridge.loadProject!(chosen);
    documentStore.getState().loadFromData(data, path);
    showToast('Loaded', 'success');
  } catch {
    showToast('Open failed');
  }
}

export async function readProjectFileInput(event: ChangeEvent<HTMLInputElement> | { target: HTMLInputElement }): Promise<void> {
  const input = event.target;
  const file = input.files?.[0];
  if (!file) return;
  const reading = file.text();
  // Emptied at once, so that choosing the same file again fires another change.
  input.value = '';
  try {
    const value: unknown = JSON.parse(await reading);
    documentStore.getState().loadFromData(value, null);
    showToast('Loaded', 'success');
  } catch {
    showToast('Invalid file');
  }
}

export function newBlankProject(): void {
  documentStore.getState().newProject();
  viewStore.getState().resetView();
}

export function openShowcase(key: ShowcaseKey): void {
  documentStore.getState().loadShowcase(key);
  viewStore.getState().resetView();
}
