// The "Scripts" section of the properties sidebar: a node's actions with a switch, a run button and a step
// count, and one action at a time edited as JSON text with a name, a trigger, templates and a reference.
// Changes the document only through the action operations; the open form belongs to the node shown and
// closes when another node is shown.
import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent } from 'react';
import { useStore } from 'zustand';
import { documentStore } from '../document/store';
import type { ActionTrigger, NodeAction } from '../document/records';
import { nodeActions } from '../document/tree';
import { validateScript } from './validate';
import { actionTemplates, scriptReference, triggerTypes, type ActionTemplate } from './actionTemplates';
import { defaultIntervalMs, minIntervalMs } from './actionOperations';
import './actionEditor.css';

const newScriptText = '[\n  \n]';
const asJson = (value: unknown) => JSON.stringify(value, null, 2);

/** "1 step", "0 steps", "3 steps": the top-level steps of a script. */
export function stepCount(script: unknown): string {
  const n = Array.isArray(script) ? script.length : 0;
  return `${n} ${n === 1 ? 'step' : 'steps'}`;
}

/** The interval field's text read as a whole number from its start; 1000 when none, or 0, can be read. */
export function intervalFromText(text: string): number {
  const v = parseInt(text, 10);
  return Number.isNaN(v) || v === 0 ? defaultIntervalMs : v;
}

type Editing = { kind: 'new' } | { kind: 'existing'; id: string } | null;

// A file or a script can leave an action with fields of other kinds; the list and the form show defaults.
const isTrigger = (value: unknown): value is ActionTrigger => typeof value === 'object' && value !== null;
const shownName = (name: unknown) => (typeof name === 'string' && name !== '' ? name : 'Untitled');

export function ActionEditor({ nodeId }: { nodeId: string }) {
  useStore(documentStore, (s) => s.root);
  const node = documentStore.getState().findNode(nodeId);
  const actions = nodeActions(node);

  const [editing, setEditing] = useState<Editing>(null);
  const [script, setScript] = useState('');
  const [name, setName] = useState('');
  const [trigger, setTrigger] = useState<ActionTrigger>({ type: 'onClick' });
  const [interval, setIntervalMs] = useState(defaultIntervalMs);
  const [error, setError] = useState<string | null>(null);
  const [showTemplates, setShowTemplates] = useState(false);
  const [showReference, setShowReference] = useState(false);
  const caret = useRef<number | null>(null);
  const textArea = useRef<HTMLTextAreaElement>(null);

  const close = () => {
    setEditing(null);
    setScript('');
    setError(null);
  };

  // Nothing typed for one node is saved into another.
  useEffect(close, [nodeId]);

  useLayoutEffect(() => {
    if (caret.current === null || !textArea.current) return;
    textArea.current.setSelectionRange(caret.current, caret.current);
    caret.current = null;
  });

  const openExisting = (a: NodeAction) => {
    const t: ActionTrigger = isTrigger(a.trigger) ? a.trigger : { type: 'onClick' };
    setEditing({ kind: 'existing', id: a.id });
    setName(typeof a.name === 'string' ? a.name : '');
    setTrigger(t);
    setIntervalMs(typeof t.interval === 'number' ? t.interval : defaultIntervalMs);
    setScript(asJson(a.script ?? []));
    setError(null);
  };

  const openNew = () => {
    setEditing({ kind: 'new' });
    setName('');
    setTrigger({ type: 'onClick' });
    setIntervalMs(defaultIntervalMs);
    setScript(newScriptText);
    setError(null);
    setShowTemplates(true);
  };

  const applyTemplate = (t: ActionTemplate) => {
    setName(t.name);
    setTrigger({ ...t.trigger });
    if (typeof t.trigger.interval === 'number') setIntervalMs(t.trigger.interval);
    setScript(asJson(t.script));
    setShowTemplates(false);
    setError(null);
  };

  const save = () => {
    let parsed: unknown;
    try {
      parsed = JSON.parse(script);
    } catch (e) {
      setError('JSON parse error: ' + (e instanceof Error ? e.message : String(e)));
      return;
    }
    const problems = validateScript(parsed);
    if (problems.length > 0) {
      setError(problems[0]);
      return;
    }
    const made: ActionTrigger = trigger.type === 'onInterval'
      ? { ...trigger, interval: Math.max(minIntervalMs, interval) }
      : { ...trigger };
    const steps = parsed as NodeAction['script'];
    const doc = documentStore.getState();
    if (editing?.kind === 'existing') doc.updateNodeAction(nodeId, editing.id, { name, trigger: made, script: steps });
    else doc.addNodeAction(nodeId, { name: name || 'Untitled', trigger: made, script: steps });
    close();
  };

  const onScriptKey = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === 'Tab') {
      e.preventDefault();
      const el = e.currentTarget;
      const start = el.selectionStart;
      setScript(script.slice(0, start) + '  ' + script.slice(el.selectionEnd));
      caret.current = start + 2;
      setError(null);
    } else if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === 's') {
      // Not stopped: the window's save shortcut then saves the project with this action in it.
      save();
    } else if (e.key === 'Escape') {
      e.stopPropagation();
      close();
    }
  };

  if (editing === null) {
    return (
      <div className="action-editor">
        {actions.map((a) => {
          const type = isTrigger(a.trigger) ? a.trigger.type : '';
          const label = triggerTypes.find((t) => t.type === type)?.label ?? (typeof type === 'string' ? type : '');
          const on = a.enabled !== false;
          return (
            <div key={a.id} className={'action-entry' + (on ? '' : ' action-disabled')}>
              <div className="action-entry-header">
                <span className="action-entry-toggle" title={on ? 'Disable' : 'Enable'}
                  onClick={() => documentStore.getState().updateNodeAction(nodeId, a.id, { enabled: a.enabled !== true })}>
                  {on ? '\u25CF' : '\u25CB'}
                </span>
                <span className="action-entry-name" onClick={() => openExisting(a)}>{shownName(a.name)}</span>
                <span className="action-entry-trigger">{label}</span>
                {type === 'onClick' && (
                  <button className="action-run-btn" title="Run now" onClick={(e) => {
                    e.stopPropagation();
                    documentStore.getState().executeNodeAction(nodeId, a.id);
                  }}>{'\u25B6'}</button>
                )}
                <button className="action-remove-btn"
                  onClick={() => documentStore.getState().removeNodeAction(nodeId, a.id)}>{'\u00D7'}</button>
              </div>
              <div className="action-entry-preview" onClick={() => openExisting(a)}>{stepCount(a.script)}</div>
            </div>
          );
        })}
        <button className="prop-action-btn" onClick={openNew}>+ Add action script</button>
      </div>
    );
  }

  return (
    <div className="action-editor">
      <div className="action-edit-form">
        <input className="action-name-input" placeholder="Action name..." value={name}
          onChange={(e) => setName(e.target.value)} />
        <div className="action-trigger-row">
          <select className="action-trigger-select" value={trigger.type}
            onChange={(e) => setTrigger({ type: e.target.value as ActionTrigger['type'] })}>
            {triggerTypes.map((t) => <option key={t.type} value={t.type}>{t.label}</option>)}
          </select>
          {trigger.type === 'onInterval' && (
            <>
              <input type="number" className="action-interval-input" min={100} step={100} value={interval}
                onChange={(e) => setIntervalMs(intervalFromText(e.target.value))} />
              <span className="action-interval-label">ms</span>
            </>
          )}
        </div>
        {showTemplates && (
          <div className="action-templates">
            <div className="action-templates-title">Templates</div>
            {actionTemplates.map((t) => (
              <button key={t.name} className="action-template-btn" onClick={() => applyTemplate(t)}>{t.name}</button>
            ))}
            <button className="action-template-dismiss" onClick={() => setShowTemplates(false)}>Dismiss</button>
          </div>
        )}
        <textarea ref={textArea} className={'action-json-input' + (error !== null ? ' action-json-error' : '')}
          rows={12} spellCheck={false} autoFocus value={script}
          onChange={(e) => { setScript(e.target.value); setError(null); }} onKeyDown={onScriptKey} />
        {error !== null && <div className="action-error">{error}</div>}
        <div className="action-edit-actions">
          <button className="action-save-btn" onClick={save}>Save</button>
          <button className="action-cancel-btn" onClick={close}>Cancel</button>
          {editing.kind === 'new' && !showTemplates && (
            <button className="action-template-toggle" onClick={() => setShowTemplates(true)}>Templates</button>
          )}
        </div>
        <button className="action-ref-toggle" onClick={() => setShowReference((v) => !v)}>
          {showReference ? 'Hide script reference' : 'Show script reference'}
        </button>
        {showReference && (
          <div className="action-reference">
            {scriptReference.map((s) => (
              <div className="action-ref-section" key={s.title}>
                <div className="action-ref-title">{s.title}</div>
                {s.note && <div className="action-ref-note">{s.note}</div>}
                {s.lines.map((line) => <code key={line}>{line}</code>)}
              </div>
            ))}
          </div>
        )}
      </div>
    </div>
  );
}
