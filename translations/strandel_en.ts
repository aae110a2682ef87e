<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB">
<context>
    <name>Strandel</name>
    <message>
        <source>&amp;Файл</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>Недавно открытые</source>
        <translation>Open &amp;Recent</translation>
    </message>
    <message>
        <source>&amp;Правка</source>
        <translation>&amp;Edit</translation>
    </message>
    <message>
        <source>&amp;Инструменты</source>
        <translation>&amp;Tools</translation>
    </message>
    <message>
        <source>&amp;Команды</source>
        <translation>&amp;Commands</translation>
    </message>
    <message>
        <source>&amp;Выбрать версию файла</source>
        <translation>Set File &amp;Version</translation>
    </message>
    <message>
        <source>Сконвертировать DFF к RW 3.4</source>
        <translation>Convert &amp;DFF to RW 3.4</translation>
    </message>
    <message>
        <source>Сконвертировать &amp;TXD для XBOX</source>
        <translation>Convert &amp;TXD for Xbox</translation>
    </message>
    <message>
        <source>Сконвертировать PS2 TXD для &amp;PC</source>
        <translation>Convert PS2 TXD for &amp;PC</translation>
    </message>
    <message>
        <source>&amp;Сохранить как текст</source>
        <translation>Save as &amp;Text</translation>
    </message>
    <message>
        <source>&amp;Помощь</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>&amp;Открыть...</source>
        <translation>&amp;Open...</translation>
    </message>
    <message>
        <source>&amp;Переоткрыть</source>
        <translation>&amp;Reopen</translation>
    </message>
    <message>
        <source>&amp;Сохранить</source>
        <translation>&amp;Save</translation>
    </message>
    <message>
        <source>Сохранить &amp;Как...</source>
        <translation>Save &amp;As...</translation>
    </message>
    <message>
        <source>Сохранить &amp;Сохранить Как...</source>
        <translation>Save Cop&amp;y As...</translation>
    </message>
    <message>
        <source>З&amp;акрыть</source>
        <translation>&amp;Close</translation>
    </message>
    <message>
        <source>Выход</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>&amp;Отменить</source>
        <translation>&amp;Undo</translation>
    </message>
    <message>
        <source>&amp;Повторить</source>
        <translation>&amp;Redo</translation>
    </message>
    <message>
        <source>&amp;Опции...</source>
        <translation>&amp;Options...</translation>
    </message>
    <message>
        <source>&amp;Перезагрузить типы секций</source>
        <translation>Re&amp;load Section Types</translation>
    </message>
    <message>
        <source>&amp;Найти секцию...</source>
        <translation>&amp;Find Section...</translation>
    </message>
    <message>
        <source>Найти &amp;Следующую секцию</source>
        <translation>Find &amp;Next Section</translation>
    </message>
    <message>
        <source>&amp;Другое...</source>
        <translation>&amp;Other...</translation>
    </message>
    <message>
        <source>&amp;Покахать версию RW (бета)</source>
        <translation>Show RW &amp;Version (beta)</translation>
    </message>
    <message>
        <source>&amp;Добавить в конец файла...</source>
        <translation>&amp;Append File...</translation>
    </message>
    <message>
        <source>&amp;Данные пользователя, чтобы создавать преобразования</source>
        <translation>&amp;User Data to Frames</translation>
    </message>
    <message>
        <source>&amp;Текущий файл</source>
        <translation>&amp;Current File</translation>
    </message>
    <message>
        <source>&amp;Преобразование...</source>
        <translation>&amp;Batch Conversion...</translation>
    </message>
    <message>
        <source>&amp;Пересчитать размеры секции</source>
        <translation>&amp;Recalculate Section Sizes</translation>
    </message>
    <message>
        <source>&amp;Список текстур...</source>
        <translation>&amp;Texture List...</translation>
    </message>
    <message>
        <source>&amp;Дерево секций...</source>
        <translation>&amp;Section Tree...</translation>
    </message>
    <message>
        <source>&amp;Hex-вид...</source>
        <translation>&amp;Hex View...</translation>
    </message>
    <message>
        <source>&amp;Важный лист...</source>
        <translation>&amp;Value List...</translation>
    </message>
    <message>
        <source>&amp;Вид даты...</source>
        <translation>&amp;Data View...</translation>
    </message>
    <message>
        <source>&amp;Ассоциировать с DFF-файлами...</source>
        <translation>&amp;Associate with DFF Files...</translation>
    </message>
    <message>
        <source>Новый случай</source>
        <translation>&amp;New Instance</translation>
    </message>
    <message>
        <source>Показать Readme</source>
        <translation>View &amp;Readme</translation>
    </message>
    <message>
        <source>&amp;Домашняя страница</source>
        <translation>Visit &amp;Homepage</translation>
    </message>
    <message>
        <source>&amp;Послать e-mail</source>
        <translation>Send &amp;E-mail</translation>
    </message>
    <message>
        <source>&amp;О программе...</source>
        <translation>&amp;About...</translation>
    </message>
    <message>
        <source>Редактировать цепь...</source>
        <translation>&amp;Edit String...</translation>
    </message>
    <message>
        <source>&amp;Вид в Hex-редакторе...</source>
        <translation>&amp;View in Hex Editor...</translation>
    </message>
    <message>
        <source>&amp;Расширить начальные секции</source>
        <translation>&amp;Expand Children</translation>
    </message>
    <message>
        <source>&amp;Уменьшить начальные секции</source>
        <translation>C&amp;ollapse Children</translation>
    </message>
    <message>
        <source>&amp;Импорт данных секции...</source>
        <translation>&amp;Import Section Data...</translation>
    </message>
    <message>
        <source>&amp;Экспорт данных секции...</source>
        <translation>E&amp;xport Section Data...</translation>
    </message>
    <message>
        <source>&amp;Добавить секцию...</source>
        <translation>&amp;Add Section...</translation>
    </message>
    <message>
        <source>Копировать секцию</source>
        <translation>Co&amp;py Section</translation>
    </message>
    <message>
        <source>Заменить секцию...</source>
        <translation>C&amp;hange Section...</translation>
    </message>
    <message>
        <source>Очистить сецию</source>
        <translation>C&amp;lear Section</translation>
    </message>
    <message>
        <source>&amp;Удалить секцию</source>
        <translation>&amp;Delete Section</translation>
    </message>
    <message>
        <source>Конвертировать к структуре</source>
        <translation>Convert to &amp;Frame</translation>
    </message>
    <message>
        <source>Сделать шкуру имеющимся данным</source>
        <translation>&amp;Make Valid Skin</translation>
    </message>
    <message>
        <source>Экспорт IBM-данных</source>
        <translation>Export &amp;IBM Data</translation>
    </message>
    <message>
        <source>Посетить %1</source>
        <translation>Visit %1</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1 %2</translation>
    </message>
    <message>
        <source>Hex-вид</source>
        <translation>Hex view</translation>
    </message>
    <message>
        <source>Десятичные номера </source>
        <translation>Decimal Numbers </translation>
    </message>
    <message>
        <source>Размер</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>Код</source>
        <translation>Offset</translation>
    </message>
    <message>
        <source>Тип секции</source>
        <translation>Section type</translation>
    </message>
    <message>
        <source> Важный лист </source>
        <translation> Value List </translation>
    </message>
    <message>
        <source>Пропустить детали даты</source>
        <translation>Skip data details</translation>
    </message>
    <message>
        <source> Дерево секций </source>
        <translation> Section Tree </translation>
    </message>
    <message>
        <source>Цветной фон</source>
        <translation>Coloured background</translation>
    </message>
    <message>
        <source> Hex-вид </source>
        <translation> Hex View </translation>
    </message>
    <message>
        <source>Открыть</source>
        <translation>Enabled</translation>
    </message>
    <message>
        <source>Абсолютный код</source>
        <translation>Absolute offsets</translation>
    </message>
    <message>
        <source>Максимальный размер секции (KB)</source>
        <translation>Largest section shown (KB)</translation>
    </message>
    <message>
        <source> Hex-редактор </source>
        <translation> Hex Editor </translation>
    </message>
    <message>
        <source>Замена</source>
        <translation>Change</translation>
    </message>
    <message>
        <source> Недавние файлы</source>
        <translation> Recent Files</translation>
    </message>
    <message>
        <source>Недавние файлы в меню Файл:</source>
        <translation>Recent files in the File menu:</translation>
    </message>
    <message>
        <source>Загружать последний файл при старте</source>
        <translation>Open the last file at start-up</translation>
    </message>
    <message>
        <source>Очистить список недавних файлов</source>
        <translation>Clear the recent files list</translation>
    </message>
    <message>
        <source>&amp;Отмена</source>
        <translation>&amp;Cancel</translation>
    </message>
    <message>
        <source> Язык </source>
        <translation> Language </translation>
    </message>
    <message>
        <source>Как в системе</source>
        <translation>As the system</translation>
    </message>
    <message>
        <source>Язык меняется сразу; диалоги — при следующем открытии.</source>
        <translation>The language changes at once; dialogs when next opened.</translation>
    </message>
    <message>
        <source>= Текстура, требуемая DFF-файлом</source>
        <translation>= Texture the DFF file needs</translation>
    </message>
    <message>
        <source>= Текстура, находящаяся в TXD-файле</source>
        <translation>= Texture in the TXD file</translation>
    </message>
    <message>
        <source>= Текстура требуемая и находящаяся</source>
        <translation>= Texture needed and present</translation>
    </message>
    <message>
        <source> Сохранить список </source>
        <translation> Save List </translation>
    </message>
    <message>
        <source>Простой текст</source>
        <translation>Plain Text</translation>
    </message>
    <message>
        <source>&amp;Лист текстур</source>
        <translation>&amp;Texture List File</translation>
    </message>
    <message>
        <source>Проверить файл</source>
        <translation>Chec&amp;k File</translation>
    </message>
    <message>
        <source>Сра&amp;внить с...</source>
        <translation>Co&amp;mpare With...</translation>
    </message>
    <message>
        <source>Исправить</source>
        <translation>&amp;Repair</translation>
    </message>
    <message>
        <source>Построить &amp;Bin Mesh</source>
        <translation>Build &amp;Bin Mesh</translation>
    </message>
    <message>
        <source>Пересчитать &amp;ограничивающие сферы</source>
        <translation>Recompute Bounding &amp;Spheres</translation>
    </message>
    <message>
        <source>Исправить флаги &amp;наборов текстурных координат</source>
        <translation>Repair &amp;Texture Set Flags</translation>
    </message>
    <message>
        <source>Исправить &amp;счётчики Struct</source>
        <translation>Repair Struct &amp;Counts</translation>
    </message>
    <message>
        <source>Обрезать &amp;имена текстур до 31 байта</source>
        <translation>Cut Texture &amp;Names to 31 Bytes</translation>
    </message>
    <message>
        <source>Нормализовать &amp;веса скина</source>
        <translation>Normalise Skin &amp;Weights</translation>
    </message>
    <message>
        <source>Расширить &amp;границы коллизии</source>
        <translation>&amp;Grow Collision Bounds</translation>
    </message>
    <message>
        <source>&amp;Удалить секции типа...</source>
        <translation>&amp;Remove Sections of Types...</translation>
    </message>
    <message>
        <source>&amp;Перенести секции из...</source>
        <translation>Carry Sections Fro&amp;m...</translation>
    </message>
</context>
</TS>
