// One node of the map inside the canvas's SVG scene: outline, Markdown text or image, markers,
// progress bar and the badges around it. It changes nothing itself except through image upload.
import { memo, useRef, type ChangeEvent, type MouseEvent as ReactMouseEvent, type SVGProps, type TouchEvent as ReactTouchEvent } from 'react';
import type { MindMapNode } from '../document/records';
import type { NodeBox } from './layout';
import { shownProgress, shownText } from './layout';
import { isPlainWords, renderNodeMarkdown } from './markdown';
import { textBars } from './textBars';
import { hasClickAction } from './pointerTargets';
import { DrawGuard, faultText } from './DrawGuard';
import { drawnText } from './drawnValues';
import {
  isKnownMarker, markerInfo, markerLayout, progressBar, resolveNodeStyle, shapeGeometry, type ShapeGeometry,
} from './nodeStyle';
import './node.css';

export interface NodePointerProps {
  onMouseDown?: (e: ReactMouseEvent<SVGGElement>) => void;
  onClick?: (e: ReactMouseEvent<SVGGElement>) => void;
  onDoubleClick?: (e: ReactMouseEvent<SVGGElement>) => void;
  onContextMenu?: (e: ReactMouseEvent<SVGGElement>) => void;
  onTouchStart?: (e: ReactTouchEvent<SVGGElement>) => void;
  onTouchMove?: (e: ReactTouchEvent<SVGGElement>) => void;
  onTouchEnd?: (e: ReactTouchEvent<SVGGElement>) => void;
  onTouchCancel?: (e: ReactTouchEvent<SVGGElement>) => void;
}

export interface NodeLock { userName: string; color: string }

export interface NodeViewProps {
  node: MindMapNode;
  pos?: NodeBox;
  /** The node moves to a new box at once instead of gliding (it is off the screen before and after). */
  jump?: boolean;
  isSelected: boolean;
  isEditing: boolean;
  depth: number;
  /** The formula results for this node, if any. */
  overlay?: Record<string, unknown>;
  /** Animation name set by formulas or scripts. */
  animation?: string;
  /** The collaborator who holds this node's edit lock. */
  lockedBy?: NodeLock | null;
  /** Unresolved comments on this node. */
  commentCount?: number;
  /** The text is too small on the screen to read: it is drawn as a bar per line. */
  lowDetail?: boolean;
  /** Pointer rules of the canvas; absent in read-only views. */
  pointer?: NodePointerProps;
  onToggleCollapse?: (id: string) => void;
  /** A picture chosen in the node's file input, as a data URL (downscaling is the receiver's). */
  onImageChosen?: (id: string, dataUrl: string) => void;
}

const XHTML = 'http://www.w3.org/1999/xhtml';
const strongWeight = `<strong style="font-variation-settings: 'wght' 700">`;

function Shape({ g, ...rest }: { g: ShapeGeometry } & SVGProps<SVGElement>) {
  const props = rest as Record<string, unknown>;
  if (g.element === 'rect') return <rect x={g.x} y={g.y} width={g.width} height={g.height} rx={g.rx} {...props} />;
  if (g.element === 'ellipse') return <ellipse cx={g.cx} cy={g.cy} rx={g.rx} ry={g.ry} {...props} />;
  return <polygon points={g.points} {...props} />;
}

const stop = (e: ReactMouseEvent) => e.stopPropagation();

/**
 * The node's group at its place. What it holds is drawn from the node and its size alone, so a node that
 * only moves (most of those an edit touches) renders this group and nothing inside it.
 */
function NodeViewImpl(props: NodeViewProps) {
  const { node, pos, jump, isSelected, animation, pointer } = props;
  const x = pos?.x ?? 0;
  const y = pos?.y ?? 0;
  let className = 'mind-map-node';
  if (isSelected) className += ' node-selected';
  if (animation) className += ` formula-anim-${animation}`;
  return (
    <g
      className={className}
      data-node-id={node.id}
      transform={`translate(${x}, ${y})`}
      style={{ transform: `translate(${x}px, ${y}px)`, transition: jump ? 'none' : undefined }}
      {...pointer}
    >
      <NodeBody node={node} W={pos?.w ?? 160} H={pos?.h ?? 42} isSelected={isSelected} isEditing={props.isEditing}
        depth={props.depth} overlay={props.overlay} lockedBy={props.lockedBy} commentCount={props.commentCount ?? 0}
        lowDetail={props.lowDetail} onToggleCollapse={props.onToggleCollapse} onImageChosen={props.onImageChosen} />
    </g>
  );
}

type NodeBodyProps = Pick<NodeViewProps, 'node' | 'isSelected' | 'isEditing' | 'depth' | 'overlay' | 'lockedBy' | 'lowDetail' | 'onToggleCollapse' | 'onImageChosen'>
  & { W: number; H: number; commentCount: number };

/** What a node's group holds, drawn in its own coordinates: outline, text or image, markers, progress and badges. */
const NodeBody = memo(function NodeBody(props: NodeBodyProps) {
  const { node, W, H, isSelected, isEditing, depth, overlay, lockedBy, commentCount, lowDetail } = props;
  const fileInput = useRef<HTMLInputElement>(null);
  const style = resolveNodeStyle(node, depth, overlay);
  const geometry = shapeGeometry(style.shape, W, H);
  const markers = Array.isArray(node.markers) ? node.markers : [];
  const { places, blockHeight: M } = markerLayout(markers, W, H);
  const halo = !!node.style?.borderColor && markers.some(isKnownMarker);
  const progress = shownProgress(node, overlay);
  const type = node.type || 'text';
  const children = Array.isArray(node.children) ? node.children : [];

  const onFile = (e: ChangeEvent<HTMLInputElement>) => {
    const input = e.currentTarget;
    const file = input.files?.[0];
    if (!file) return;
    const reader = new FileReader();
    reader.onload = () => {
      if (typeof reader.result === 'string') props.onImageChosen?.(node.id, reader.result);
    };
    reader.readAsDataURL(file);
    input.value = '';
  };
  const hiddenInput = (
    <input ref={fileInput} type="file" accept="image/*" style={{ display: 'none' }} onChange={onFile} />
  );

  const shapeStroke = isSelected ? '#ffffff' : style.borderColor;
  const shapeStrokeWidth = isSelected ? 2.5 : halo ? 2 : 1;

  return (
    <>
      <g className="node-body">
        {halo && <Shape g={geometry} fill="none" stroke={style.borderColor} strokeWidth={6} opacity={0.2} />}
        <Shape
          g={geometry}
          className="node-shape"
          fill={style.background}
          stroke={shapeStroke}
          strokeWidth={shapeStrokeWidth}
          style={isSelected ? { filter: 'drop-shadow(0 0 12px rgba(255, 255, 255, 0.2))' } : undefined}
        />
        {!isEditing && type !== 'image' && lowDetail && (
          <g className="node-text-bars" fill={style.textColor} opacity={0.5} pointerEvents="none">
            {textBars(shownText(node, overlay) || 'Topic', style.fontSize, W, H, M).map((b, i) => (
              <rect key={i} x={b.x} y={b.y} width={b.width} height={b.height} rx={b.height / 2} />
            ))}
          </g>
        )}
        {!isEditing && type !== 'image' && !lowDetail && (
          <foreignObject className="node-fo-content" x={-W / 2 + 6} y={-H / 2 + M + 2} width={Math.max(0, W - 12)} height={Math.max(0, H - M - 4)}>
            <NodeText text={shownText(node, overlay) || 'Topic'} color={style.textColor} fontSize={style.fontSize} weight={depth === 0 ? 600 : 400} />
          </foreignObject>
        )}
        {type === 'image' && node.imageUrl && (
          <foreignObject className="node-fo-content" x={-W / 2 + 4} y={-H / 2 + 4} width={Math.max(0, W - 8)} height={Math.max(0, H - 8)} style={{ overflow: 'hidden' }}>
            <div {...{ xmlns: XHTML }} className="node-image-content">
              {hiddenInput}
              <img className="node-image" src={drawnText(node.imageUrl)} alt={node.text ? drawnText(node.text) : ''} draggable={false} />
              {node.text ? (
                <div className="node-image-caption" style={{ color: style.textColor, fontSize: `${Math.max(11, style.fontSize - 2)}px` }}>
                  {drawnText(node.text)}
                </div>
              ) : null}
            </div>
          </foreignObject>
        )}
        {type === 'image' && !node.imageUrl && (
          <>
            <foreignObject x={0} y={0} width={1} height={1} style={{ opacity: 0 }}>
              <div {...{ xmlns: XHTML }}>{hiddenInput}</div>
            </foreignObject>
            <g
              className="node-image-placeholder"
              style={{ cursor: 'pointer' }}
              onClick={(e) => { e.stopPropagation(); fileInput.current?.click(); }}
            >
              <g transform="translate(-14, -14)" opacity={0.5} stroke={style.textColor} fill="none" strokeWidth={1.5}>
                <rect x={2} y={4} width={24} height={20} rx={3} />
                <circle cx={9} cy={11} r={2.5} />
                <polyline points="4,22 11,15 16,19 20,15 25,21" />
              </g>
              <text x={0} y={22} textAnchor="middle" dominantBaseline="central" fontSize={11} fill={style.textColor} opacity={0.5}>
                Tap to upload
              </text>
            </g>
          </>
        )}
        {places.length > 0 && (
          <g className="node-markers" pointerEvents="none">
            {places.map((m, i) => {
              const info = markerInfo(m.key);
              return (
                <text key={i} className="node-marker" x={m.x} y={m.y} textAnchor="middle" dominantBaseline="central"
                  fontSize={16} fontWeight={600} fill={info.color}>
                  {info.icon}
                </text>
              );
            })}
          </g>
        )}
        {progress !== null && <Progress value={progress} showLabel={node.progressLabel !== false} W={W} H={H} />}
      </g>
      {lockedBy && (
        <g className="lock-indicator" pointerEvents="none" transform={`translate(${W / 2 - 6}, ${-H / 2 - 6})`}>
          <title>{`${lockedBy.userName} is editing`}</title>
          <circle r={9} fill={lockedBy.color} opacity={0.9} />
          <text textAnchor="middle" dominantBaseline="central" fontSize={9} fontWeight={700} fill="#fff">
            {lockedBy.userName ? lockedBy.userName.charAt(0).toUpperCase() : '?'}
          </text>
        </g>
      )}
      {commentCount > 0 && (
        <g className="comment-badge" pointerEvents="none" transform={`translate(${-W / 2 + 6}, ${-H / 2 - 6})`}>
          <circle r={8} fill="#45b7d1" />
          <text textAnchor="middle" dominantBaseline="central" fontSize={8} fontWeight={700} fill="#fff">
            {commentCount > 9 ? '9+' : String(commentCount)}
          </text>
        </g>
      )}
      {hasClickAction(node) && (
        <g className="action-badge" transform={`translate(${-W / 2 + (commentCount > 0 ? 24 : 6)}, ${-H / 2 - 6})`}>
          <circle r={7} fill="#f59e0b" opacity={0.85} />
          <text textAnchor="middle" dominantBaseline="central" fontSize={9} fontWeight={700} fill="#000">{'\u26A1'}</text>
        </g>
      )}
      {children.length > 0 && (
        <g
          className="node-collapse-btn"
          transform={`translate(${W / 2 + 12}, 0)`}
          onMouseDown={stop}
          onDoubleClick={stop}
          onClick={(e) => { e.stopPropagation(); props.onToggleCollapse?.(node.id); }}
        >
          <circle r={9} fill="#111" stroke="#333" strokeWidth={1} />
          <text textAnchor="middle" dominantBaseline="central" fontSize={10} fontWeight={600} fill="#888">
            {node.collapsed ? '+' : '\u2212'}
          </text>
          {node.collapsed && (
            <text className="node-child-count" y={20} textAnchor="middle" dominantBaseline="central" fontSize={10} fontWeight={600}>
              {children.length}
            </text>
          )}
        </g>
      )}
    </>
  );
});

/**
 * A node's text block. Plain words (most node texts) are their own paragraph, made as elements; any other
 * text is its Markdown's sanitised HTML, which the HTML parser reads into the block.
 */
function NodeText({ text, color, fontSize, weight }: { text: string; color: string; fontSize: number; weight: number }) {
  const plain = isPlainWords(text);
  return (
    <div
      {...{ xmlns: XHTML }}
      key={plain ? 'plain' : 'markdown'}
      className="node-text-content node-markdown-body"
      style={{ color, fontSize: `${fontSize}px`, fontWeight: weight, fontVariationSettings: `'wght' ${weight}` }}
      dangerouslySetInnerHTML={plain ? undefined : { __html: renderNodeMarkdown(text).split('<strong>').join(strongWeight) }}
    >
      {plain ? <p>{text}</p> : null}
    </div>
  );
}

function Progress({ value, showLabel, W, H }: { value: unknown; showLabel: boolean; W: number; H: number }) {
  const bar = progressBar(value, showLabel, W, H);
  return (
    <g className="node-progress-bar">
      <rect x={bar.trackX} y={bar.trackY} width={Math.max(0, bar.trackWidth)} height={6} rx={3} fill="rgba(255,255,255,0.08)" />
      <rect x={bar.trackX} y={bar.trackY} width={bar.fillWidth} height={6} rx={3} fill={bar.fillColor} />
      {bar.label !== null && (
        <text x={bar.labelX} y={bar.labelY} textAnchor="end" dominantBaseline="central" fontSize={9} fontWeight={500} fill="rgba(255,255,255,0.6)">
          {bar.label}
        </text>
      )}
    </g>
  );
}

/** In place of a node that could not be drawn: one line naming it, at the node's place. */
function NodeDrawError({ node, pos, error }: { node: MindMapNode; pos?: NodeBox; error: unknown }) {
  const id = drawnText(node.id);
  return (
    <g className="node-draw-error" data-node-id={id} transform={`translate(${pos?.x ?? 0}, ${pos?.y ?? 0})`}>
      <title>{faultText(error)}</title>
      <text textAnchor="middle" dominantBaseline="central" fontSize={12} fill="#ff6b6b">{`Cannot draw node ${id}`}</text>
    </g>
  );
}

/** A fault while drawing one node replaces that node with its error line; its next change draws it again. */
function GuardedNodeView(props: NodeViewProps) {
  return (
    <DrawGuard resetKey={props} fallback={(error) => <NodeDrawError node={props.node} pos={props.pos} error={error} />}>
      <NodeViewImpl {...props} />
    </DrawGuard>
  );
}

export const NodeView = memo(GuardedNodeView);
export default NodeView;
