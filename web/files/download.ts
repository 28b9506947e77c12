// The web build's substitute for writing a project file: a download of the project's JSON.

/** File name of a download: the project name (or "mindmap" when empty) kept to ASCII letters, digits, "_", "-", spaces. */
export function downloadName(projectName: string, extension: string): string {
  const base = projectName === '' ? 'mindmap' : projectName;
  return base.replace(/[^A-Za-z0-9_\- ]/g, '') + extension;
}

interface SaveFilePickerWindow {
  showSaveFilePicker?: (options: {
    suggestedName: string;
    types: { description: string; accept: Record<string, string[]> }[];
  }) => Promise<{ createWritable(): Promise<{ write(data: string): Promise<void>; close(): Promise<void> }> }>;
}

/**
 * Hands `text` to the user as a file named `name`: through the browser's file-save picker when it has one,
 * else through a temporary link. Rejects with the picker's AbortError when the user cancels.
 */
export async function downloadJson(text: string, name: string): Promise<void> {
  const picker = (window as unknown as SaveFilePickerWindow).showSaveFilePicker;
  if (typeof picker === 'function') {
    const handle = await picker.call(window, {
      suggestedName: name,
      types: [{ description: 'Mind Map', accept: { 'application/json': ['.json'] } }],
    });
    const writable = await handle.createWritable();
    await writable.write(text);
    await writable.close();
    return;
  }
  const url = URL.createObjectURL(new Blob([text], { type: 'application/json' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.click();
  URL.revokeObjectURL(url);
}
