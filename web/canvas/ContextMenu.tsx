// The floating menu of operations on one node, opened by a right click or a long press. It draws
// nothing while the view store's `contextMenu` is null; every entry runs its action and closes.
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useStore } from 'zustand';
import { documentStore } from '../document/store';
import { findNode } from '../document/tree';
import { viewStore, type ContextMenuState } from './viewStore';
import { hasFormulaLinks, placeMenu } from './contextMenuLogic';
import { CorrectionEntries } from '../mindful/CorrectionEntries';
import './contextMenu.css';

const doc = () => documentStore.getState();

function PictureIcon() {
  return (
    <svg width={14} height={14} viewBox="0 0 16 16" fill="none" stroke="currentColor" style={{ verticalAlign: 'middle' }}>
      <rect x={1.5} y={2.5} width={13} height={11} rx={1.5} strokeWidth={1.3} />
      <circle cx={5.5} cy={6.5} r={1.5} strokeWidth={1.2} />
      <path d="M1.5 11l3.5-3.5 3 3 2-2 4.5 4" strokeWidth={1.2} strokeLinejoin="round" />
    </svg>
  );
}

function Item(props: { icon: ReactNode; label: string; hint?: string; danger?: boolean; onClick: () => void }) {
  return (
    <button className={props.danger ? 'context-menu-item danger' : 'context-menu-item'} onClick={props.onClick}>
      <span className="context-menu-item-icon">{props.icon}</span>
      <span>{props.label}</span>
      {props.hint && <span className="context-menu-item-shortcut">{props.hint}</span>}
    </button>
  );
}

const Divider = () => <div className="context-menu-divider" />;

function OpenMenu({ menu }: { menu: ContextMenuState }) {
  const root = useStore(documentStore, (s) => s.root);
  const relationships = useStore(documentStore, (s) => s.relationships);
  const [activeSubmenu, setActiveSubmenu] = useState<'sort' | null>(null);
  const [position, setPosition] = useState<{ left: number; top: number } | null>(null);
  const element = useRef<HTMLDivElement>(null);

  // The entries act on the node the menu was opened for.
  const id = menu.nodeId;
  const target = findNode(root, id);
  const isRootTarget = id === 'root';
  const hasChildren = !!target && Array.isArray(target.children) && target.children.length > 0;
  const formulaLinks = useMemo(() => hasFormulaLinks(root), [root]);
  const hasRelationships = Array.isArray(relationships) && relationships.length > 0;

  // Drawn hidden at the pointer first, then measured and placed once per opening.
  useLayoutEffect(() => {
    const el = element.current;
    if (!el) return;
    // The layout size, not the drawn one: the entry animation starts the menu scaled down.
    setPosition(placeMenu(menu.x, menu.y, el.offsetWidth, el.offsetHeight, window.innerWidth, window.innerHeight));
  }, [menu]);

  // A press anywhere outside the menu closes it (seen before nodes and the canvas handle it).
  useEffect(() => {
    const onPress = (e: Event) => {
      if (element.current && e.target instanceof Node && element.current.contains(e.target)) return;
      viewStore.getState().closeContextMenu();
    };
    document.addEventListener('mousedown', onPress, true);
    document.addEventListener('touchstart', onPress, true);
    return () => {
      document.removeEventListener('mousedown', onPress, true);
      document.removeEventListener('touchstart', onPress, true);
    };
  }, []);

  const runAndClose = (action: () => void) => () => {
    action();
    viewStore.getState().closeContextMenu();
  };

  const style = position
    ? { left: position.left, top: position.top }
    : { left: menu.x, top: menu.y, visibility: 'hidden' as const };

  return (
    <div ref={element} className="context-menu" style={style} onContextMenu={(e) => e.preventDefault()}>
      <Item icon="+" label="Add Child" hint="Tab" onClick={runAndClose(() => doc().addChild(id))} />
      <Item icon={<PictureIcon />} label="Add Image Node" onClick={runAndClose(() => doc().addTypedChild(id, 'image'))} />
      {!isRootTarget && <Item icon="+" label="Add Sibling" hint="Enter" onClick={runAndClose(() => doc().addSibling(id))} />}
      <Item icon={'\u270E'} label="Edit Text" hint="F2" onClick={runAndClose(() => doc().startEditing(id))} />
      <Divider />
      <Item icon={'\u2194'} label="Add Relationship..." onClick={runAndClose(() => viewStore.getState().startRelationshipMode(id))} />
      {hasChildren && (
        <Item
          icon={target!.collapsed ? '+' : '\u2212'}
          label={target!.collapsed ? 'Expand' : 'Collapse'}
          onClick={runAndClose(() => doc().toggleCollapse(id))}
        />
      )}
      {hasChildren && <Divider />}
      {hasChildren && (
        <div
          className="context-menu-item has-submenu"
          onMouseEnter={() => setActiveSubmenu('sort')}
          onMouseLeave={() => setActiveSubmenu(null)}
        >
          <span className="context-menu-item-icon">{'\u21C5'}</span>
          <span>Sort Children</span>
          <span className="context-menu-item-arrow">{'\u25B8'}</span>
          {activeSubmenu === 'sort' && (
            <div className="context-submenu">
              <Item icon="" label={'A\u2192Z Alphabetical'} onClick={runAndClose(() => doc().sortChildren(id, 'alphabetical'))} />
              <Item icon="" label={'Z\u2192A Alphabetical'} onClick={runAndClose(() => doc().sortChildren(id, 'alphabetical', 'desc'))} />
              <Divider />
              <Item icon="" label="By Priority" onClick={runAndClose(() => doc().sortChildren(id, 'priority'))} />
              <Item icon="" label="By Progress" onClick={runAndClose(() => doc().sortChildren(id, 'progress', 'desc'))} />
              <Item icon="" label="By Branch Size" onClick={runAndClose(() => doc().sortChildren(id, 'subtree-size', 'desc'))} />
              <Divider />
              <Item icon="" label={'A\u2192Z All Descendants'} onClick={runAndClose(() => doc().sortAllDescendants(id, 'alphabetical'))} />
              <Item icon="" label="Balance Branches" onClick={runAndClose(() => doc().balanceTree(id))} />
              {(hasRelationships || formulaLinks) && <Divider />}
              {hasRelationships && (
                <Item icon="" label="Clean Relationships" onClick={runAndClose(() => doc().cleanRelationshipLayout(id))} />
              )}
              {formulaLinks && <Item icon="" label="By Formula Deps" onClick={runAndClose(() => doc().cleanFormulaLayout(id))} />}
            </div>
          )}
        </div>
      )}
      <CorrectionEntries root={root} nodeId={id} close={() => viewStore.getState().closeContextMenu()} />
      <Divider />
      <Item
        icon={'\u2699'}
        label="Properties"
        onClick={runAndClose(() => { if (!viewStore.getState().showProperties) viewStore.getState().toggleProperties(); })}
      />
      <Item icon={'\u21BA'} label="Reset Position" onClick={runAndClose(() => doc().clearManualPosition(id))} />
      <Item icon={'\u21BB'} label="Reset Anchors" onClick={runAndClose(() => doc().resetNodeAnchors(id))} />
      {!isRootTarget && <Divider />}
      {!isRootTarget && <Item icon={'\u2715'} label="Delete" hint="Del" danger onClick={runAndClose(() => doc().deleteNode(id))} />}
    </div>
  );
}

export function ContextMenu() {
  const menu = useStore(viewStore, (s) => s.contextMenu);
  // A fresh menu for every opening, so its submenu and place start anew.
  return menu ? <OpenMenu key={`${menu.nodeId}@${menu.x},${menu.y}`} menu={menu} /> : null;
}

export default ContextMenu;
