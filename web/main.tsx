import './styles/index.css';
import { bootstrap } from './shell/bootstrap';

bootstrap();
