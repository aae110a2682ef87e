<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>Step</name>
    <message>
        <source>Add Section</source>
        <translation>Добавить секцию</translation>
    </message>
    <message>
        <source>Append File</source>
        <translation>Добавить в конец файла</translation>
    </message>
    <message>
        <source>Change File Version</source>
        <translation>Выбрать версию файла</translation>
    </message>
    <message>
        <source>Change Section</source>
        <translation>Заменить секцию</translation>
    </message>
    <message>
        <source>Clear Section</source>
        <translation>Очистить секцию</translation>
    </message>
    <message>
        <source>Convert DFF to RW 3.4</source>
        <translation>Сконвертировать DFF к RW 3.4</translation>
    </message>
    <message>
        <source>Convert TXD to Xbox</source>
        <translation>Сконвертировать TXD для XBOX</translation>
    </message>
    <message>
        <source>Convert to Frame</source>
        <translation>Конвертировать к структуре</translation>
    </message>
    <message>
        <source>Copy Section</source>
        <translation>Копировать секцию</translation>
    </message>
    <message>
        <source>Delete Section</source>
        <translation>Удалить секцию</translation>
    </message>
    <message>
        <source>Edit in Hex Editor</source>
        <translation>Вид в Hex-редакторе</translation>
    </message>
    <message>
        <source>Edit String</source>
        <translation>Редактировать цепь</translation>
    </message>
    <message>
        <source>Import Section Data</source>
        <translation>Импорт данных секции</translation>
    </message>
    <message>
        <source>Make Valid Skin</source>
        <translation>Сделать шкуру имеющимся данным</translation>
    </message>
    <message>
        <source>Move Section</source>
        <translation>Переместить секцию</translation>
    </message>
    <message>
        <source>Recalculate Section Sizes</source>
        <translation>Пересчитать размеры секции</translation>
    </message>
    <message>
        <source>User Data to Frames</source>
        <translation>Данные пользователя в структуры</translation>
    </message>
</context>
</TS>
