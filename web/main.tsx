// The desktop bridge first: every other module sees window.electronAPI (or its absence) from its start.
import './bridge';
import './styles/index.css';
import { bootstrap } from './shell/bootstrap';

bootstrap();
