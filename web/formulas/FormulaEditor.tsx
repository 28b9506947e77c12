// The "Formulas" section of the properties sidebar: a node's formulas with their values or errors, edited in
// place, one of eight properties added, and a short function reference. Changes the document only through
// `setNodeFormula` and `removeNodeFormula`; drafts and the open form belong to the node shown and are
// dropped when another node is shown.
import { useEffect, useRef, useState } from 'react';
import { useStore } from 'zustand';
import { documentStore } from '../document/store';
import './formulaEditor.css';

/** The properties a formula can be added for, in the order the choice lists them. */
export const formulaProperties: { key: string; label: string }[] = [
  { key: 'progress', label: 'Progress' },
  { key: 'text', label: 'Text' },
  { key: 'style.backgroundColor', label: 'Background Color' },
  { key: 'style.textColor', label: 'Text Color' },
  { key: 'style.borderColor', label: 'Border Color' },
  { key: 'style.fontSize', label: 'Font Size' },
  { key: 'style.shape', label: 'Shape' },
  { key: '_animation', label: 'Animation' },
];

const hint = (sig: string, desc: string) => ({ name: sig.slice(0, sig.indexOf('(')), sig, desc });

export const formulaFunctionHints = [
  hint('AVG_CHILDREN(node?, "prop")', 'Average of children property'),
  hint('SUM_CHILDREN(node?, "prop")', 'Sum of children property'),
  hint('COUNT_CHILDREN(node?)', 'Number of children'),
  hint('COUNT_IF(node, "prop", "op", val)', 'Count children matching condition'),
  hint('IF(cond, then, else)', 'Conditional'),
  hint('SET(node, "prop", value)', 'Set property on another node'),
  hint('FETCH("url", "jsonPath?")', 'Fetch live data from API'),
  hint('SUM(a, b, ...)', 'Sum values'),
  hint('CONCAT(a, b, ...)', 'Join strings'),
  hint('ROUND(n, decimals?)', 'Round number'),
  hint('CLAMP(val, min, max)', 'Clamp to range'),
  hint('PULSE()', 'Pulse animation value'),
  hint('GLOW()', 'Glow animation value'),
  hint('SHAKE()', 'Shake animation value'),
];

const referenceRows = [
  { sig: '{Node Name}.property', desc: 'Reference another node' },
  { sig: 'SELF / PARENT / ROOT', desc: 'Current / parent / root node' },
  { sig: 'SELF.vars.{key}', desc: 'Access node script variables' },
];

const labelOf = (key: string) => formulaProperties.find((p) => p.key === key)?.label ?? key;
const own = <T,>(map: Record<string, T> | undefined, key: string) =>
  !!map && Object.prototype.hasOwnProperty.call(map, key);

/** A result as the value line shows it: JSON for objects and lists (null included), else the text form. */
export function resultText(value: unknown): string {
  return typeof value === 'object' ? JSON.stringify(value) : String(value);
}

export function FormulaEditor({ nodeId }: { nodeId: string }) {
  useStore(documentStore, (s) => s.root);
  const errors = useStore(documentStore, (s) => s.formulaErrors[nodeId]);
  const results = useStore(documentStore, (s) => s.formulaResults[nodeId]);
  const node = documentStore.getState().findNode(nodeId);

  // The drafts are read through a ref too: Enter commits and the input's blur that follows must see the
  // draft already gone.
  const draftsRef = useRef<Record<string, string>>({});
  const [drafts, setDraftsState] = useState<Record<string, string>>({});
  const setDrafts = (next: Record<string, string>) => {
    draftsRef.current = next;
    setDraftsState(next);
  };
  const [adding, setAdding] = useState<string | null>(null);
  const [showHints, setShowHints] = useState(false);

  // Nothing typed for one node is saved into another.
  useEffect(() => {
    draftsRef.current = {};
    setDraftsState({});
    setAdding(null);
  }, [nodeId]);

  const formulas: Record<string, unknown> =
    node && typeof node.formulas === 'object' && node.formulas !== null ? node.formulas : {};
  const entries = Object.entries(formulas).filter(([, text]) => typeof text === 'string' && text !== '') as [string, string][];
  const free = formulaProperties.filter((p) => !entries.some(([k]) => k === p.key));

  const dropDraft = (key: string) => {
    const next = { ...draftsRef.current };
    delete next[key];
    setDrafts(next);
  };

  const commit = (key: string) => {
    if (own(draftsRef.current, key)) {
      const text = draftsRef.current[key];
      const doc = documentStore.getState();
      if (text.trim() === '') doc.removeNodeFormula(nodeId, key);
      else doc.setNodeFormula(nodeId, key, text.startsWith('=') ? text : '=' + text);
      dropDraft(key);
    }
    setAdding(null);
  };

  return (
    <div className="formula-editor">
      {entries.map(([key, text]) => (
        <div className="formula-entry" key={key}>
          <div className="formula-entry-header">
            <span className="formula-entry-label">{labelOf(key)}</span>
            <button className="formula-remove-btn" title="Remove formula"
              onClick={() => documentStore.getState().removeNodeFormula(nodeId, key)}>{'\u00D7'}</button>
          </div>
          {own(drafts, key) ? (
            <input className={'formula-input' + (own(errors, key) ? ' formula-input-error' : '')} autoFocus
              spellCheck={false} value={drafts[key]}
              onChange={(e) => setDrafts({ ...draftsRef.current, [key]: e.target.value })}
              onKeyDown={(e) => {
                if (e.key === 'Enter') commit(key);
                else if (e.key === 'Escape') dropDraft(key);
              }}
              onBlur={() => commit(key)} />
          ) : (
            <div className="formula-display" onClick={() => setDrafts({ ...draftsRef.current, [key]: text })}>{text}</div>
          )}
          {own(errors, key) ? (
            <div className="formula-error">{errors![key]}</div>
          ) : own(results, key) ? (
            <div className="formula-result">{'= ' + resultText(results![key])}</div>
          ) : null}
        </div>
      ))}

      {adding !== null && (
        <div className="formula-entry">
          <div className="formula-entry-header">
            <select className="formula-prop-select" value={adding} onChange={(e) => setAdding(e.target.value)}>
              {free.map((p) => <option key={p.key} value={p.key}>{p.label}</option>)}
            </select>
          </div>
          <input className="formula-input" autoFocus spellCheck={false} placeholder="=AVG_CHILDREN(SELF, 'progress')"
            value={drafts[adding] ?? ''}
            onChange={(e) => setDrafts({ ...draftsRef.current, [adding]: e.target.value })}
            onKeyDown={(e) => {
              if (e.key === 'Enter') commit(adding);
              else if (e.key === 'Escape') { dropDraft(adding); setAdding(null); }
            }} />
          <div className="formula-add-actions">
            <button className="formula-save-btn" onClick={() => commit(adding)}>Save</button>
            <button className="formula-cancel-btn" onClick={() => { setDrafts({}); setAdding(null); }}>Cancel</button>
          </div>
        </div>
      )}
      {adding === null && free.length > 0 && (
        <button className="prop-action-btn" onClick={() => { setDrafts({}); setAdding(free[0].key); }}>+ Add formula</button>
      )}

      <button className="formula-hints-toggle" onClick={() => setShowHints((v) => !v)}>
        {showHints ? 'Hide function reference' : 'Show function reference'}
      </button>
      {showHints && (
        <div className="formula-hints">
          {[...formulaFunctionHints, ...referenceRows].map((h) => (
            <div className="formula-hint-row" key={h.sig}>
              <code className="formula-hint-sig">{h.sig}</code>
              <span className="formula-hint-desc">{h.desc}</span>
            </div>
          ))}
        </div>
      )}
    </div>
  );
}
