// The properties panel at the right of the canvas: edits the selected node. It keeps no document state of
// its own (only the notes and image-address drafts); each control is one document-store operation, so one
// history step.
import { useEffect, useRef, useState, type ChangeEvent } from 'react';
import { useStore } from 'zustand';
import { documentStore } from '../app/documentStore';
import type { MindMapNode } from '../document/records';
import { viewStore } from '../canvas/viewStore';
import { markerTable, resolveNodeStyle } from '../canvas/nodeStyle';
import { downscaleImage } from '../files/downscaleImage';
import { FormulaEditor } from '../formulas/FormulaEditor';
import { ActionEditor } from '../scripts/ActionEditor';

export const shapeOptions = [
  { key: 'rounded-rect', icon: '\u25A2' },
  { key: 'rect', icon: '\u25A1' },
  { key: 'ellipse', icon: '\u2B2D' },
  { key: 'diamond', icon: '\u25C7' },
  { key: 'capsule', icon: '\u2B2C' },
] as const;

const typeChoices = [
  { key: 'text', label: 'Text', icon: 'T' },
  { key: 'image', label: 'Image', icon: '\u229E' },
] as const;

export const fontSizeMin = 10;
export const fontSizeMax = 48;
const fontSizeStep = 2;
const imageMinWidth = 120;
const imageMinHeight = 80;
/** The drawn size of an image node without a size. */
const imageDefaultWidth = 240;
const imageDefaultHeight = 180;

type ColorField = 'backgroundColor' | 'textColor' | 'borderColor';

/**
 * The style the node is drawn with, read by the canvas's rules: an empty field, or one the canvas cannot
 * draw (a font size such as "big", a record), shows as the default of the top node or of every other node.
 * Formula results are not laid over it: the sidebar shows and steps from the stored values.
 */
function shownStyle(node: MindMapNode, isTop: boolean): Record<ColorField | 'shape', string> & { fontSize: number } {
  const drawn = resolveNodeStyle(node, isTop ? 0 : 1);
  return {
    backgroundColor: drawn.background, textColor: drawn.textColor, borderColor: drawn.borderColor,
    fontSize: drawn.fontSize, shape: drawn.shape,
  };
}

/** A native colour input shows only #rrggbb; anything else (a name, an rgb form) shows as black. */
const colorInputValue = (c: string) => (/^#[0-9a-f]{6}$/i.test(c) ? c.toLowerCase() : '#000000');
/** parseInt's reading of a field's text; 0 when it holds no number. */
const integerOf = (text: string) => {
  const v = parseInt(text, 10);
  return Number.isNaN(v) ? 0 : v;
};

function Section({ label, children }: { label: string; children: React.ReactNode }) {
  return (
    <div className="prop-section">
      <label className="prop-label">{label}</label>
      {children}
    </div>
  );
}

export function PropertiesSidebar() {
  const selectedNodeId = useStore(documentStore, (s) => s.selectedNodeId);
  // Another project's root often has the same id: what was typed for a node of the earlier project
  // (the drafts, the formula and action forms) is dropped when another project opens.
  const generation = useStore(documentStore, (s) => s.projectGeneration);
  const root = useStore(documentStore, (s) => s.root);
  const manualPositions = useStore(documentStore, (s) => s.manualPositions);
  const doc = documentStore.getState();
  const toggleProperties = useStore(viewStore, (s) => s.toggleProperties);
  const node = selectedNodeId !== null ? doc.findNode(selectedNodeId) : null;

  const [notesDraft, setNotesDraft] = useState('');
  const [imageDraft, setImageDraft] = useState('');
  const id = node?.id;
  // The node shown now: a picture downscaled for another node must not land in this one's draft.
  const shownId = useRef(id);
  shownId.current = id;
  const notes = node?.notes;
  const imageUrl = node?.imageUrl;
  // A change from anywhere (undo, a collaborator, a script) replaces both drafts.
  useEffect(() => {
    setNotesDraft(typeof notes === 'string' ? notes : '');
    setImageDraft(typeof imageUrl === 'string' ? imageUrl : '');
  }, [id, notes, imageUrl, generation]);

  const header = (
    <div className="sidebar-header">
      <span className="sidebar-title">Properties</span>
      <button className="sidebar-close-btn" onClick={toggleProperties}>x</button>
    </div>
  );
  if (!node) {
    return (
      <div className="sidebar">
        {header}
        <div className="sidebar-content">
          <p style={{ color: 'var(--text-muted)', fontSize: '13px', margin: 0 }}>Select a node to edit its properties</p>
        </div>
      </div>
    );
  }

  const nodeId = node.id;
  const isTop = node === root;
  const style = shownStyle(node, isTop);
  const type = node.type || 'text';
  const size = node.size && typeof node.size === 'object' ? node.size : null;
  const markers = Array.isArray(node.markers) ? node.markers : [];
  const children = Array.isArray(node.children) ? node.children : [];
  const progress = typeof node.progress === 'number' ? node.progress : null;
  const labelShown = node.progressLabel !== false;

  const onUpload = (e: ChangeEvent<HTMLInputElement>) => {
    const input = e.currentTarget;
    const file = input.files?.[0];
    if (!file) return;
    const chosenIn = generation;
    const reader = new FileReader();
    reader.onload = () => {
      if (typeof reader.result !== 'string') return;
      void downscaleImage(reader.result).then((url) => {
        // Chosen in a project no longer open: its node is gone, whatever id another node has now.
        if (documentStore.getState().projectGeneration !== chosenIn) return;
        documentStore.getState().updateNodeImageUrl(nodeId, url);
        if (shownId.current === nodeId) setImageDraft(url);
      });
    };
    // A file that cannot be read leaves the node as it was.
    reader.onerror = () => {};
    reader.readAsDataURL(file);
    input.value = '';
  };

  const colorRow = (label: string, field: ColorField) => (
    <div className="color-picker-row" key={field}>
      <div className="color-swatch" style={{ background: style[field] }}>
        <input type="color" className="color-input-native" value={colorInputValue(style[field])}
          onChange={(e) => doc.updateNodeStyle(nodeId, { [field]: e.target.value })} />
      </div>
      <span className="color-swatch-label">{label}</span>
    </div>
  );

  return (
    <div className="sidebar">
      {header}
      <div className="sidebar-content" key={generation}>
        <Section label="Text">
          <button className="prop-action-btn" onClick={() => doc.startEditing(nodeId)}>Edit text</button>
        </Section>

        <Section label="Type">
          <div className="node-type-selector">
            {typeChoices.map((t) => (
              <button key={t.key} className={'node-type-btn' + (type === t.key ? ' active' : '')} title={t.label}
                onClick={() => doc.setNodeType(nodeId, t.key)}>
                <span className="node-type-btn-icon">{t.icon}</span>
                <span className="node-type-btn-label">{t.label}</span>
              </button>
            ))}
          </div>
        </Section>

        {type === 'image' && (
          <Section label="Image">
            <input className="prop-input" value={imageDraft} placeholder="Image URL or path..."
              onChange={(e) => setImageDraft(e.target.value)}
              onBlur={() => doc.updateNodeImageUrl(nodeId, imageDraft)}
              onKeyDown={(e) => { if (e.key === 'Enter') doc.updateNodeImageUrl(nodeId, imageDraft); }} />
            <label className="prop-action-btn" style={{ textAlign: 'center', marginTop: '6px' }}>
              Upload image...
              <input type="file" accept="image/*" style={{ display: 'none' }} onChange={onUpload} />
            </label>
          </Section>
        )}

        {type === 'image' && (
          <Section label="Size">
            <div className="size-controls">
              <span className="size-field">W
                <input type="number" className="prop-input size-input" placeholder="auto" value={size ? size.width : ''}
                  onChange={(e) => doc.updateNodeSize(nodeId, Math.max(imageMinWidth, integerOf(e.target.value)),
                    size ? size.height : imageDefaultHeight)} />
              </span>
              <span className="size-separator">{'\u00D7'}</span>
              <span className="size-field">H
                <input type="number" className="prop-input size-input" placeholder="auto" value={size ? size.height : ''}
                  onChange={(e) => doc.updateNodeSize(nodeId, size ? size.width : imageDefaultWidth,
                    Math.max(imageMinHeight, integerOf(e.target.value)))} />
              </span>
            </div>
          </Section>
        )}

        <Section label="Shape">
          <div className="shape-selector">
            {shapeOptions.map((o) => (
              <button key={o.key} className={'shape-btn' + (style.shape === o.key ? ' active' : '')} title={o.key}
                onClick={() => doc.updateNodeStyle(nodeId, { shape: o.key })}>{o.icon}</button>
            ))}
          </div>
        </Section>

        <Section label="Colors">
          {colorRow('Background', 'backgroundColor')}
          {colorRow('Text', 'textColor')}
          {colorRow('Border / Line', 'borderColor')}
        </Section>

        <Section label="Font Size">
          <div className="font-size-control">
            <button className="font-size-btn"
              onClick={() => doc.updateNodeStyle(nodeId, { fontSize: Math.max(fontSizeMin, style.fontSize - fontSizeStep) })}>-</button>
            <span className="font-size-value">{style.fontSize}px</span>
            <button className="font-size-btn"
              onClick={() => doc.updateNodeStyle(nodeId, { fontSize: Math.min(fontSizeMax, style.fontSize + fontSizeStep) })}>+</button>
          </div>
        </Section>

        <Section label="Markers">
          <div className="marker-grid">
            {Object.entries(markerTable).map(([key, m]) => (
              <button key={key} className={'marker-btn' + (markers.includes(key) ? ' active' : '')} title={key}
                onClick={() => doc.toggleMarker(nodeId, key)}>
                <span style={{ color: m.color }}>{m.icon}</span>
              </button>
            ))}
          </div>
        </Section>

        <Section label="Progress">
          <div className="progress-control">
            {progress === null ? (
              <button className="prop-action-btn" onClick={() => doc.setNodeProgress(nodeId, 0)}>Add progress bar</button>
            ) : (
              <>
                <input type="range" className="progress-slider" min={0} max={100} value={progress}
                  onChange={(e) => doc.setNodeProgress(nodeId, integerOf(e.target.value))} />
                <span className="progress-value">{Math.round(progress)}%</span>
                <button className={'progress-toggle-btn' + (labelShown ? ' active' : '')}
                  title={labelShown ? 'Hide label' : 'Show label'}
                  onClick={() => doc.setNodeProgressLabel(nodeId, node.progressLabel === false)}>%</button>
                <button className="progress-remove-btn" title="Remove progress bar"
                  onClick={() => doc.setNodeProgress(nodeId, null)}>{'\u00D7'}</button>
              </>
            )}
          </div>
        </Section>

        <Section label="Formulas">
          <FormulaEditor nodeId={nodeId} />
        </Section>

        <Section label="Scripts">
          <ActionEditor nodeId={nodeId} />
        </Section>

        <Section label="Notes">
          <textarea className="prop-textarea" value={notesDraft} placeholder="Add notes..."
            onChange={(e) => setNotesDraft(e.target.value)}
            onBlur={() => doc.updateNodeNotes(nodeId, notesDraft)} />
        </Section>

        <Section label="Actions">
          <div style={{ display: 'flex', flexDirection: 'column', gap: '6px' }}>
            <button className="prop-action-btn" onClick={() => viewStore.getState().startRelationshipMode(nodeId)}>
              Add relationship from this node...
            </button>
            <button className="prop-action-btn" onClick={() => {
              if (children.length > 0) doc.addBoundary(children.map((c) => c.id), 'Group');
            }}>Add boundary around children</button>
            {Object.prototype.hasOwnProperty.call(manualPositions, nodeId) && (
              <button className="prop-action-btn" onClick={() => doc.clearManualPosition(nodeId)}>
                Reset to auto-layout position
              </button>
            )}
            {!isTop && (
              <button className="prop-action-btn danger" onClick={() => doc.deleteNode(nodeId)}>Delete node</button>
            )}
          </div>
        </Section>
      </div>
    </div>
  );
}
