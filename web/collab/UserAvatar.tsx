// The round picture of a person: their image, or their initials on their colour once the image is
// missing or has failed to load.
import { useEffect, useState } from 'react';
import { avatarColor, initialsOf } from './avatar';

export interface UserAvatarProps {
  name?: string | null;
  email?: string | null;
  src?: string | null;
  size?: number;
  borderColor?: string;
}

export function UserAvatar({ name, email, src, size = 28, borderColor }: UserAvatarProps) {
  const [failedSrc, setFailedSrc] = useState<string | null>(null);
  useEffect(() => setFailedSrc(null), [src]);
  const shown = name || email || '?';
  const showImage = !!src && failedSrc !== src;
  return (
    <div className="avatar-placeholder" title={shown} style={{
      width: size, height: size, borderRadius: '50%', boxSizing: 'border-box', overflow: 'hidden',
      display: 'flex', alignItems: 'center', justifyContent: 'center', flexShrink: 0,
      color: '#fff', fontWeight: 600, fontSize: Math.round(size * 0.4), userSelect: 'none',
      background: showImage ? 'transparent' : avatarColor(shown),
      border: borderColor ? `2px solid ${borderColor}` : undefined,
    }}>
      {showImage
        ? <img src={src} alt="" onError={() => setFailedSrc(src)}
            style={{ width: '100%', height: '100%', objectFit: 'cover', display: 'block' }} />
        : initialsOf(shown)}
    </div>
  );
}
